#include "single/job_runner.h"

namespace burnbox::single {

// The job took its values and then did not start: its record on the line
// says so, and the values it took are explained.
void SingleJobRunner::abandon_line_job() {
  if (line_take_.job() == nullptr) return;
  rule_values_.log_spent();
  line_take_.abandon();
}

}  // namespace burnbox::single
