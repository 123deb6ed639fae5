#include "history/job_owner.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace burnbox::history {
namespace {

std::string boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// Field 22 of /proc/PID/stat, in clock ticks since boot; empty when there
// is no such process. The command name (field 2) may hold spaces and
// parentheses: the fields are counted from its last ')'.
std::string start_time(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 22) return field;
  }
  return {};
}

}  // namespace

std::string this_process_owner() {
  const long pid = static_cast<long>(::getpid());
  return boot_id() + " " + std::to_string(pid) + " " + start_time(pid);
}

bool owner_alive(const std::string& owner) {
  std::istringstream parts(owner);
  std::string boot, started;
  long pid = 0;
  if (!(parts >> boot >> pid >> started)) return false;
  return boot == boot_id() && start_time(pid) == started;
}

}  // namespace burnbox::history
