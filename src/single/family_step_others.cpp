#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {

// The plain download through the camera's flash service, restarting the
// Camera afterwards; with ClearAllFlash the whole part is erased.
StepOutcome JobWorker::plain_download() {
  const Status result = engine::download_firmware(camera(),
                                                  {.image = setup_.image,
                                                   .flash_type = setup_.flash_type,
                                                   .reset_after = true,
                                                   .size_from_type = setup_.settings.clear_all_flash == 1},
                                                  report_);
  return {.result = result, .restarted = true};
}

StepOutcome JobWorker::family_step_others() {
  if (setup_.family != camera::FamilyCode::kO) config::write_burn_log("    others download");
  return plain_download();
}

}  // namespace burnbox::single
