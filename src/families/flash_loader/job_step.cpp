#include "families/flash_loader/job_step.h"

#include "base/clock.h"
#include "base/discard.h"
#include "config/burn_log.h"
#include "families/flash_loader/after_download_settings.h"
#include "image/calibration.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/family_step_job.h"

namespace burnbox::families::flash_loader {

single::StepOutcome download_in_job(single::FamilyStepJob& job) {
  single::JobSetup& setup = job.setup();
  flash::DownloadReport& report = job.report();
  single::WindowCamera& cam = job.camera();
  image::CameraFlashReader reader(cam.link(), setup.flash_type);
  image::ImageResult carried = image::carry_calibration(setup.image, reader);
  if (!carried.ok()) return job.abort("Calibration: " + carried.message);
  if (setup.rework) {
    image::ImageResult kept = image::keep_serial_area(setup.image, reader);
    if (!kept.ok()) return job.abort("Rework: " + kept.message);
  }
  const Status result = single::engine::download_firmware(cam,
                                                          {.image = setup.image,
                                                           .flash_type = setup.flash_type,
                                                           .reset_after = false,
                                                           .size_from_type = setup.settings.burn.clear_all_flash == 1},
                                                          report);
  clock::sleep_ms(500);
  discard(after_download_settings(cam.link()),
          "the settings take effect at the restart; a camera that misses them still boots the image it holds");
  clock::sleep_ms(500);
  return {.result = result};
}

}  // namespace burnbox::families::flash_loader
