#pragma once

#include <filesystem>
#include <string>

// Which settings file a reader uses. All are looked for in the program folder
// only; the three readers try the customer-named files in different orders.
namespace burnbox::config {

enum class SettingsReader {
  kStartUp,       // reads only "MultipleMode"
  kSingleWindow,  // remembers the settings file kind
  kMultiWindow,   // falls back to "setting.ini", which its first write creates
};

// The settings file kind: which file was found. The single-camera window's
// behaviour depends on it.
enum SettingsKind : int {
  kSettingIni = 0,
  kAlderIni = 1,
  kBirchIni = 2,
  kCedarIni = 3,
  kLarchIni = 4,
  kDogwoodIni = 5,
};

struct SettingsFile {
  std::filesystem::path path;  // the file to read and write
  int kind = kSettingIni;
  bool found = false;  // false: no settings file exists
};

// Finds the settings file for `reader` in `folder` (the program folder when
// empty). When none exists: start-up gets an empty path (every key takes its
// default); the single-camera window gets the folder itself, so every read
// gives its default and every write fails; the multi-camera window gets
// "setting.ini".
SettingsFile find_settings_file(SettingsReader reader, const std::filesystem::path& folder = {});

// What the windows say in their log (and the command line in its log file)
// when the settings file cannot be what the station meant: none in the
// folder (a mistyped --home), or a file that holds no section of the tool.
// Every setting then takes its default. Empty when the file is usable.
std::string settings_file_notice(const SettingsFile& file, const std::filesystem::path& folder = {});

// The first line of the single-camera window's log: " Load setting.ini \r\n\r\n";
// empty when no file was found.
std::string settings_load_banner(const SettingsFile& file);

}  // namespace burnbox::config
