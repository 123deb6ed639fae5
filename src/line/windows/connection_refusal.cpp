#include "line/connection_refusal.h"

// The Windows build cannot reach a line server yet: a station of a line is
// refused with that reason, never burned with serials of its own rule files.
namespace burnbox::line {

std::string connection_refusal(const std::filesystem::path& settings_file, const LineSettings&) {
  return settings_file.string() + ": [LINE] names a line server, which this Windows build cannot reach yet";
}

}  // namespace burnbox::line
