#include "config/stress_log.h"

#include <ctime>
#include <string>

#include "platform/folders.h"

namespace burnbox::config {

void write_stress_log(std::string_view text, const RecordMode& mode) {
  if (!mode.stress_test) return;
  std::string line = log_line_stamp(std::time(nullptr)) + to_log_bytes(text) + "\r\n";
  append_to_temp_file(kStressLogFile, line);
  append_to_file(platform::program_folder() / kStressLogFile, line);
}

void write_status_line(std::string_view text, const RecordMode& mode) {
  std::string line = "[" + status_time(std::time(nullptr)) + "]" + to_log_bytes(text) + "\r\n";
  if (mode.stress_test) append_to_file(platform::program_folder() / kStressLogFile, line);
  if (mode.command_line && !mode.silent) append_to_file(platform::program_folder() / kCmdModeLogFile, line);
}

}  // namespace burnbox::config
