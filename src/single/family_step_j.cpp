#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {

// Family 'j' takes the whole image through its loader's stream.
StepOutcome JobWorker::family_step_j() {
  config::write_burn_log(" Korvex Puma download");
  // The loader's stream always ends with a restart.
  return {.result = engine::download_dfu_puma(camera(), setup_.image, setup_.flash_type, report_), .restarted = true};
}

}  // namespace burnbox::single
