#include "line/station_process.h"

#include <unistd.h>

#include <array>
#include <fstream>

#include "history/job_owner.h"

namespace burnbox::line {
namespace {

// The machine's id; its host name where the system keeps no id.
std::string machine() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  if (std::getline(in, id) && !id.empty()) return id;
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "unknown";
  return name.data();
}

}  // namespace

std::string this_station_process() { return machine() + " " + history::this_process_owner(); }

bool station_process_gone(const std::string& owner) {
  const std::string here = machine() + " ";
  if (owner.size() <= here.size() || owner.compare(0, here.size(), here) != 0) return false;
  return !history::owner_alive(owner.substr(here.size()));
}

}  // namespace burnbox::line
