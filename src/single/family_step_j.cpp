#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {

// Family 'j' takes the whole image through its loader's stream.
StepOutcome JobWorker::family_step_j() {
  config::write_burn_log(" Korvex Puma download");
  return {.result = engine::download_dfu_puma(camera(), setup_.image, setup_.flash_type, report_)};
}

}  // namespace burnbox::single
