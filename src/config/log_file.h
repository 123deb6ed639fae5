#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// What the log and result files have in common: their names, the local-time
// stamps of their lines, the 8-bit text they hold and how a line is appended.
namespace burnbox::config {

inline constexpr std::string_view kBurnLogFile = "burn_log.txt";
inline constexpr std::string_view kStressLogFile = "StressTest.txt";
inline constexpr std::string_view kCmdModeLogFile = "CmdModeLog.log";
inline constexpr std::string_view kResultFile = "Result.txt";

// Where the single-camera window's records go.
struct RecordMode {
  bool stress_test = false;   // the "SPI Flash Stress Test" check box is checked
  bool command_line = false;  // the window runs in command-line mode
  bool silent = false;        // command-line silent mode: no command log, no result file
};

// "[2024/03/05 14:07:09] " for burn-log and stress-log lines.
std::string log_line_stamp(std::time_t when);
// "2024/03/05 14:07:09" for status lines.
std::string status_time(std::time_t when);

// The log files hold 8-bit text (ISO-8859-1); a character outside it is
// written as '?', so that the line itself is never lost.
std::string to_log_bytes(std::string_view utf8);

// Appends `bytes` to `file` in one write, creating the file when needed, so
// that lines written at the same moment by two threads or processes never
// interleave. False when the file cannot be opened or written.
bool append_to_file(const std::filesystem::path& file, std::string_view bytes);

// The same for the file `name` of the user's private temporary folder: not
// written when the folder is not private or `name` there is a link.
bool append_to_temp_file(std::string_view name, std::string_view bytes);

}  // namespace burnbox::config
