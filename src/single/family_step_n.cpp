/*
 * Builds the final image for one family of cameras and downloads it. Calibration, and on rework
 * the serial area, is read from the connected camera into the job's image first, so a failed read
 * aborts the step with nothing programmed by it.
 */
#include "base/clock.h"
#include "config/burn_log.h"
#include "flash/after_download_settings.h"
#include "image/calibration.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {
StepOutcome JobWorker::family_step_n() {
  WindowCamera& cam = camera();
  flash::CameraFlashReader reader(cam.link(), setup_.flash_type);
  flash::ImageResult carried = flash::carry_calibration(setup_.image, reader);
  if (!carried.ok()) return abort("Calibration: " + carried.message);
  if (setup_.rework) {
    flash::ImageResult kept = flash::keep_serial_area(setup_.image, reader);
    if (!kept.ok()) return abort("Rework: " + kept.message);
  }
  // The download leaves the camera running, because the settings call below still needs the same
  // link. Only this status becomes the step's result.
  const Status result = engine::download_firmware(cam,
                                                  {.image = setup_.image,
                                                   .flash_type = setup_.flash_type,
                                                   .reset_after = false,
                                                   .size_from_type = setup_.settings.clear_all_flash == 1},
                                                  report_);
  clock::sleep_ms(500);
  // The settings take effect at the restart; a camera that misses them still boots the image it holds.
  (void)flash::after_download_settings(cam.link());
  clock::sleep_ms(500);
  return {.result = result};
}

}  // namespace burnbox::single
