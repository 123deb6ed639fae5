/*
 * Picks the settings file by trying a fixed list of names in one folder, and words the log
 * messages about the outcome. The first name that is a regular file wins, and the reader decides
 * both the order of the list and the fallback when nothing is found. The message functions take
 * the resulting SettingsFile, with found telling them which case they have.
 */
#include "config/settings_file.h"

#include <array>
#include <string_view>
#include <system_error>

#include "platform/folders.h"
#include "platform/profile.h"

namespace burnbox::config {

namespace fs = std::filesystem;

namespace {

struct Candidate {
  std::string_view name;
  int kind;
};

constexpr Candidate kSetting{"setting.ini", kSettingIni};
constexpr Candidate kAlder{"alder.ini", kAlderIni};
constexpr Candidate kBirch{"birch.ini", kBirchIni};
constexpr Candidate kCedar{"cedar.ini", kCedarIni};
constexpr Candidate kLarch{"larch.ini", kLarchIni};
constexpr Candidate kDogwood{"dogwood.ini", kDogwoodIni};

// Start-up tries dogwood before larch; the windows larch before dogwood.
constexpr std::array<Candidate, 6> kStartUpOrder{kSetting, kAlder, kBirch, kCedar, kDogwood, kLarch};
// The order matters only when both files exist and none of the first four does: the windows then
// take larch.ini, start-up dogwood.ini.
constexpr std::array<Candidate, 6> kWindowOrder{kSetting, kAlder, kBirch, kCedar, kLarch, kDogwood};

bool is_file(const fs::path& path) {
  std::error_code error;
  // The error_code overload makes an inaccessible path count as absent instead of throwing. A
  // folder named like a settings file is passed over too.
  return fs::is_regular_file(path, error);
}

}  // namespace

SettingsFile find_settings_file(SettingsReader reader, const fs::path& folder) {
  const fs::path dir = folder.empty() ? platform::program_folder() : folder;
  const auto& order = reader == SettingsReader::kStartUp ? kStartUpOrder : kWindowOrder;
  for (const Candidate& candidate : order) {
    fs::path path = dir / candidate.name;
    // The kind travels with the name, not the position, so dogwood.ini gives 5 in both orders.
    if (is_file(path)) return {.path = path, .kind = candidate.kind, .found = true};
  }
  switch (reader) {
    case SettingsReader::kStartUp:
      return {};
    case SettingsReader::kSingleWindow:
      // Only the path is filled in: found stays false and kind stays kSettingIni, so kind alone
      // does not prove that setting.ini exists.
      return {.path = dir};
    case SettingsReader::kMultiWindow:
      return {.path = dir / kSetting.name};
  }
  return {};
}

std::string settings_file_notice(const SettingsFile& file, const fs::path& folder) {
  if (!file.found) {
    std::error_code error;
    // Made absolute so that a relative folder shows in the notice as the place really searched.
    const fs::path dir = fs::absolute(folder.empty() ? platform::program_folder() : folder, error);
    return "No settings file (setting.ini, alder.ini, birch.ini, cedar.ini, larch.ini or dogwood.ini) in " +
           dir.string() + ": every setting takes its default.\r\n";
  }
  const platform::ProfileDocument document = platform::read_profile(file.path);
  for (std::string_view section : {"SETTING", "DEVICE", "STRING", "PARALLEL_FLASH", "PREVIEW"}) {
    // One known section is enough to accept the file, whatever else it holds.
    if (document.has_section(section)) return {};
  }
  return file.path.string() +
         " is no settings file (none of its lines is a section of the tool, such as [SETTING]): "
         "every setting takes its default.\r\n";
}

std::string settings_load_banner(const SettingsFile& file) {
  if (!file.found) return {};
  return " Load " + file.path.filename().string() + " \r\n\r\n";
}

}  // namespace burnbox::config
