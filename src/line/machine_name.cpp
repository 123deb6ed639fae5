/*
 * Takes the first line of /etc/machine-id and asks for the host name only when that gives nothing.
 */
#include "line/machine_name.h"

#include <unistd.h>

#include <array>
#include <fstream>

namespace burnbox::line {

std::string machine_name() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  if (std::getline(in, id) && !id.empty()) return id;
  // One byte is held back from gethostname, so the zeroed array stays terminated.
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "unknown";
  return name.data();
}

}  // namespace burnbox::line
