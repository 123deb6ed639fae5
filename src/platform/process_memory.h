#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The process's memory figure shown in the window's title: the working set
// (GetProcessMemoryInfo's WorkingSetSize), which here is the resident set size.
namespace burnbox::platform {

// Resident bytes of this process; 0 when the kernel does not tell.
uint64_t process_working_set_bytes();

// The resident bytes in the text of /proc/<pid>/statm (sizes in pages: total,
// resident, ...).
std::optional<uint64_t> resident_bytes_from_statm(std::string_view statm, uint64_t page_size);

}  // namespace burnbox::platform
