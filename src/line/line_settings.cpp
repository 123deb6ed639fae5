#include "line/line_settings.h"

#include <libpq-fe.h>

#include "platform/profile.h"

namespace burnbox::line {
namespace {

constexpr const char* kSection = "LINE";
constexpr size_t kValueChars = 4096;

bool carries_password(const std::string& connection) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    if (error != nullptr) PQfreemem(error);
    return false;  // refused when connecting, with libpq's own words
  }
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string(o->keyword) == "password" && o->val != nullptr && o->val[0] != '\0') password = true;
  }
  PQconninfoFree(options);
  return password;
}

}  // namespace

LineSettingsRead read_line_settings(const std::filesystem::path& settings_file) {
  LineSettingsRead read;
  if (platform::profile_section_keys(settings_file, kSection).empty()) return read;
  LineSettings settings;
  settings.connection = platform::get_private_profile_string(settings_file, kSection, "Connection", "", kValueChars);
  settings.station = platform::get_private_profile_string(settings_file, kSection, "Station", "", kValueChars);
  if (settings.connection.empty()) {
    read.error = settings_file.string() + ": [LINE] has no Connection";
  } else if (carries_password(settings.connection)) {
    // The value itself is never repeated: it holds the secret.
    read.error = settings_file.string() +
                 ": [LINE] Connection carries a password; keep it in a password file (PGPASSFILE, ~/.pgpass) or "
                 "use a client certificate";
  } else if (settings.station.empty()) {
    read.error = settings_file.string() + ": [LINE] has no Station";
  }
  read.settings = std::move(settings);
  return read;
}

bool line_takes(const config::StringRule& rule) { return rule.burn == 1 && rule.auto_plus != 0; }

std::string line_rule_name(const config::StringRule& rule) {
  return std::filesystem::path(rule.file).filename().string();
}

}  // namespace burnbox::line
