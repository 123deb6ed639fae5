#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "config/string_rule_set.h"

// The [LINE] section of the settings file: the station belongs to a line
// whose PostgreSQL server hands out the serial numbers and keeps one
// history. Without the section the station keeps its rule files and its own
// history alone.
namespace burnbox::line {

struct LineSettings {
  std::string connection;  // a libpq connection string, or "service=NAME"
  std::string station;     // this station's name in the line's records
};

// nullopt without a [LINE] section. A section without a Connection, or one
// whose Connection carries a password, gives the settings with `error` set.
struct LineSettingsRead {
  std::optional<LineSettings> settings;
  std::string error;
};
LineSettingsRead read_line_settings(const std::filesystem::path& settings_file);

// The rules whose values the line hands out: those written into the image
// that advance after each camera. A rule that keeps its value (Auto+1 off)
// is a constant text and stays in its file.
bool line_takes(const config::StringRule& rule);

// The rule's name on the line: its rule file's name ("iSerialNumber.txt").
std::string line_rule_name(const config::StringRule& rule);

}  // namespace burnbox::line
