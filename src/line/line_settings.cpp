/*
 * Turns the settings file's line section into a connection, a station name and a refusal text, and
 * tells which string rules the line counts and under which name.
 */
#include "line/line_settings.h"

#include <utility>

#include "line/connection_refusal.h"
#include "platform/profile.h"

namespace burnbox::line {
namespace {

constexpr const char* kSection = "LINE";
constexpr size_t kValueChars = 4096;

}  // namespace

LineSettingsRead read_line_settings(const std::filesystem::path& settings_file) {
  LineSettingsRead read;
  // No keys in the section means no settings, so the station counts as being on no line.
  if (platform::profile_section_keys(settings_file, kSection).empty()) return read;
  LineSettings settings;
  settings.connection = platform::get_private_profile_string(settings_file, kSection, "Connection", "", kValueChars);
  settings.station = platform::get_private_profile_string(settings_file, kSection, "Station", "", kValueChars);
  read.error = connection_refusal(settings_file, settings);
  // The settings go back even when this text is set: callers must look at the error before they
  // use the connection.
  read.settings = std::move(settings);
  return read;
}

bool line_takes(const config::StringRule& rule) { return rule.burn == 1 && rule.auto_plus != 0; }

std::string line_rule_name(const config::StringRule& rule) {
  return std::filesystem::path(rule.file).filename().string();
}

}  // namespace burnbox::line
