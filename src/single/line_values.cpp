#include "config/burn_log.h"
#include "single/exit_codes.h"
#include "single/job_runner.h"

namespace burnbox::single {

// As a rule file that cannot be read: the job is refused with nothing
// written, the server named.
void SingleJobRunner::refuse_line_take(const std::string& cause) {
  const std::string text = "No value could be taken from the line: " + cause;
  host_.log(text + "\r\n");
  config::write_burn_log("  " + text);
  checks_.refuse(text);
  checks_.refuse_in_command_line(kExitNoImage, text);
}

// The job took its values and then did not start: its record on the line
// says so, and the values it took are explained.
void SingleJobRunner::abandon_line_job() {
  if (line_take_.job() == nullptr) return;
  rule_values_.log_spent();
  line_take_.abandon();
}

}  // namespace burnbox::single
