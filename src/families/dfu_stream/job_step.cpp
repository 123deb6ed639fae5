#include "families/dfu_stream/job_step.h"

#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/family_step_job.h"

namespace burnbox::families::dfu_stream {

single::StepOutcome download_in_job(single::FamilyStepJob& job) {
  config::write_burn_log(" Korvex Puma download");
  single::JobSetup& setup = job.setup();
  // The loader's stream always ends with a restart.
  return {.result = single::engine::download_dfu_puma(job.camera(), setup.image, setup.flash_type, job.report()),
          .restarted = true};
}

}  // namespace burnbox::families::dfu_stream
