#include "platform/process_memory.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace burnbox::platform {

std::optional<uint64_t> resident_bytes_from_statm(std::string_view statm, uint64_t page_size) {
  size_t space = statm.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view resident = statm.substr(space + 1);
  uint64_t pages = 0;
  auto [end, error] = std::from_chars(resident.data(), resident.data() + resident.size(), pages);
  if (error != std::errc() || end == resident.data()) return std::nullopt;
  return pages * page_size;
}

#ifndef _WIN32
uint64_t process_working_set_bytes() {
  std::ifstream in("/proc/self/statm");
  std::stringstream text;
  text << in.rdbuf();
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (!in || page_size <= 0) return 0;
  return resident_bytes_from_statm(text.str(), static_cast<uint64_t>(page_size)).value_or(0);
}
#endif

}  // namespace burnbox::platform
