/*
 * Leaves a job's verdict in the program folder for a calling script, in command-line mode only.
 */
#include "config/result_file.h"

#include "platform/folders.h"

namespace burnbox::config {

bool write_result_file(bool passed, const RecordMode& mode) {
  // No file being due counts as success, so false means only a failed replacement.
  if (!mode.command_line || mode.silent) return true;
  return platform::replace_file_atomically(platform::program_folder() / kResultFile,
                                           passed ? "TestResult = pass" : "TestResult = fail");
}

}  // namespace burnbox::config
