#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {

// The plain download through the camera's flash service, restarting the
// Camera afterwards; with ClearAllFlash the whole part is erased.
StepOutcome SingleWindow::plain_download() {
  const Status result = engine::download_firmware(*selectedCamera,
                                                  {.image = image.bytes,
                                                   .flash_type = flashType,
                                                   .reset_after = true,
                                                   .size_from_type = settings_.clear_all_flash == 1},
                                                  job_);
  return {.result = result};
}

StepOutcome SingleWindow::family_step_others() {
  if (familyCode != 'o') config::WriteBurnLog("    others download");
  return plain_download();
}

}  // namespace burnbox::single
