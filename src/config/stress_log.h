#pragma once

#include <string_view>

#include "config/log_file.h"

// The stress-test log "StressTest.txt" and the command-mode log
// "CmdModeLog.log".
namespace burnbox::config {

// With the stress test checked, appends "[%Y/%m/%d %H:%M:%S] " + text + "\r\n"
// to "StressTest.txt" in the temporary folder, then in the program folder.
void write_stress_log(std::string_view text, const RecordMode& mode);

// A short result text as a status line "[" + time + "]" + text + "\r\n": to the
// program folder's "StressTest.txt" with the stress test checked, and
// independently to "CmdModeLog.log" in command-line mode when not silent.
void write_status_line(std::string_view text, const RecordMode& mode);

}  // namespace burnbox::config
