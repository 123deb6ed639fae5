#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

#include "platform/process_memory.h"

namespace burnbox::platform {

uint64_t process_working_set_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

}  // namespace burnbox::platform
