#include "config/settings_file.h"

#include <array>
#include <string_view>
#include <system_error>

#include "platform/folders.h"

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
constexpr std::array<Candidate, 6> kWindowOrder{kSetting, kAlder, kBirch, kCedar, kLarch, kDogwood};

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

SettingsFile FindSettingsFile(SettingsReader reader, const fs::path& folder) {
  const fs::path dir = folder.empty() ? platform::program_folder() : folder;
  const auto& order = reader == SettingsReader::StartUp ? kStartUpOrder : kWindowOrder;
  for (const Candidate& candidate : order) {
    fs::path path = dir / candidate.name;
    if (is_file(path)) return {.path = path, .kind = candidate.kind, .found = true};
  }
  switch (reader) {
    case SettingsReader::StartUp:
      return {};
    case SettingsReader::SingleWindow:
      return {.path = dir};
    case SettingsReader::MultiWindow:
      return {.path = dir / kSetting.name};
  }
  return {};
}

std::string settings_load_banner(const SettingsFile& file) {
  if (!file.found) return {};
  return " Load " + file.path.filename().string() + " \r\n\r\n";
}

}  // namespace burnbox::config
