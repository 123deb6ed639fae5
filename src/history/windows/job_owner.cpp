#include "history/job_owner.h"

#include <windows.h>

#include <cstdint>
#include <sstream>

// On Windows a process is named by its id and its creation time, which no
// later process of the same id shares, after a reboot either.
namespace burnbox::history {
namespace {

// Stands where the Linux build names the boot: an owner written by one
// system is never taken for a process of the other.
constexpr const char* kSystem = "windows";

// The creation time of the running process `pid` (100 ns units since 1601);
// empty when no such process runs.
std::string creation_time(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return {};
  std::string time;
  FILETIME created{}, exited{}, kernel{}, user{};
  // A process that ended lives on while a handle to it is open: it is not running.
  if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
      ::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    time = std::to_string((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  }
  ::CloseHandle(process);
  return time;
}

}  // namespace

std::string this_process_owner() {
  const DWORD pid = ::GetCurrentProcessId();
  return std::string(kSystem) + " " + std::to_string(pid) + " " + creation_time(pid);
}

bool owner_alive(const std::string& owner) {
  std::istringstream parts(owner);
  std::string system, started;
  unsigned long pid = 0;
  if (!(parts >> system >> pid >> started)) return false;
  return system == kSystem && creation_time(static_cast<DWORD>(pid)) == started;
}

}  // namespace burnbox::history
