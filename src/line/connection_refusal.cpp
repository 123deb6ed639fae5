#include "line/connection_refusal.h"

#include <libpq-fe.h>

namespace burnbox::line {
namespace {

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

std::string connection_refusal(const std::filesystem::path& settings_file, const LineSettings& settings) {
  if (settings.connection.empty()) return settings_file.string() + ": [LINE] has no Connection";
  if (carries_password(settings.connection)) {
    return settings_file.string() +
           ": [LINE] Connection carries a password; keep it in a password file (PGPASSFILE, ~/.pgpass) or "
           "use a client certificate";
  }
  if (settings.station.empty()) return settings_file.string() + ": [LINE] has no Station";
  return {};
}

}  // namespace burnbox::line
