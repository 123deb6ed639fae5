#pragma once

#include <string_view>

#include "base/printf_format.h"

// Diagnostic trace: the texts that the device protocol code emits for
// engineers. Off by default; BURNBOX_TRACE=1 writes to stderr,
// BURNBOX_TRACE=FILE appends to that file. Never shown to an operator.
namespace burnbox {

bool trace_enabled();

// printf-style trace line; the text is written as given (callers add "\n"
// where the protocol's trace texts carry one).
void trace(const char* format, ...) BURNBOX_PRINTF_FORMAT(1, 2);
void trace_text(std::string_view text);

// Tests capture the trace into memory.
void trace_capture_begin();
std::string trace_capture_end();

}  // namespace burnbox
