#pragma once

#include <string_view>

// The running burn log: every status text of the single-camera window, time
// stamped, in "burn_log.txt" of the temporary folder and of the program folder.
namespace burnbox::config {

// The process-wide burn-log flag ([SETTING] "WriteLog"). Cleared when the
// single-camera window initialises its devices and loads its settings.
void set_burn_log_enabled(bool on);
bool burn_log_enabled();

// Sends `text` to the trace output, and with the burn-log flag on appends
// "[%Y/%m/%d %H:%M:%S] " + text + "\r\n" to both copies (temporary folder
// first). The text is written as given, never used as a format. A copy that
// cannot be written loses the line silently; the other is still written.
void write_burn_log(std::string_view text);

}  // namespace burnbox::config
