#pragma once

#include <string>

namespace burnbox::line {

// This machine as the line's records name it: its machine id, else its host
// name, on Linux; its computer name on Windows, which keeps no machine id.
// "unknown" when the system names none.
std::string machine_name();

}  // namespace burnbox::line
