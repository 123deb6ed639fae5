#include "families/plain_download.h"

#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/family_step_job.h"

namespace burnbox::families {

single::StepOutcome plain_download(single::FamilyStepJob& job) {
  single::JobSetup& setup = job.setup();
  const Status result = single::engine::download_firmware(job.camera(),
                                                          {.image = setup.image,
                                                           .flash_type = setup.flash_type,
                                                           .reset_after = true,
                                                           .size_from_type = setup.settings.burn.clear_all_flash == 1},
                                                          job.report());
  return {.result = result, .restarted = true};
}

single::StepOutcome announced_plain_download(single::FamilyStepJob& job) {
  config::write_burn_log("    others download");
  return plain_download(job);
}

}  // namespace burnbox::families
