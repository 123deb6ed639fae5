#pragma once

#include <cstdint>
#include <string>

namespace burnbox::single {

// 12345 -> "12,345": groups of three digits separated by commas.
std::string group_thousands(uint64_t value);

// The window caption the title timer shows: tool name, "/ Rework " while
// rework is checked, version, and the working set in KB.
std::string window_title(bool pyrobox, bool rework_checked, uint64_t working_set_bytes);

}  // namespace burnbox::single
