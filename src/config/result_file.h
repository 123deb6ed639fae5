#pragma once

#include "config/log_file.h"

// "Result.txt": tells a calling script whether the last job passed.
namespace burnbox::config {

// In command-line mode and not silent, replaces "Result.txt" in the program
// folder with "TestResult = pass" or "TestResult = fail" (no line end). The
// file is replaced atomically, so a script never reads it half-written.
// False when it could not be written.
bool write_result_file(bool passed, const RecordMode& mode);

}  // namespace burnbox::config
