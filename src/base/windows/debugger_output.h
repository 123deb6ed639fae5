#pragma once

#include <string_view>

namespace burnbox {

// Sends UTF-8 text to the debugger's output (OutputDebugStringW).
void write_debugger_output(std::string_view text);

}  // namespace burnbox
