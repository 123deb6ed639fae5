#include "base/clock.h"
#include "config/burn_log.h"
#include "image/calibration.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

// After the download, controllers of identity 0x0E and 0x0F are set to
// restart through their timer; the other even ones are told to boot the new
// image.
void after_download_registers(WindowCamera& cam) {
  uint8_t identity = 0;
  cam.cam->ReadRegister(0x20FF, identity);
  if (identity == 0x0F || identity == 0x0E) {
    constexpr std::pair<uint16_t, uint8_t> kRestart[] = {{0x2030, 0xE8}, {0x2031, 0x03}, {0x2032, 0x00}, {0x2033, 0x06},
                                                         {0x2034, 0x01}, {0x2000, 0x20}, {0x2000, 0x00}};
    for (const auto& [address, value] : kRestart) cam.cam->WriteRegister(address, value);
  } else if ((identity & 0x01) == 0) {
    cam.cam->WriteRegister(0x20D8, 0xA5);
  }
}

}  // namespace

StepOutcome SingleWindow::family_step_n() {
  WindowCamera& cam = *selectedCamera;
  flash::CameraFlashReader reader(cam.link(), flashType);
  flash::ImageResult carried = flash::carry_calibration(image.bytes, reader);
  if (!carried.ok()) return abort_job("Calibration: " + carried.message);
  if (rework_) {
    flash::ImageResult kept = flash::keep_serial_area(image.bytes, reader);
    if (!kept.ok()) return abort_job("Rework: " + kept.message);
  }
  const Status result = engine::download_firmware(cam,
                                                  {.image = image.bytes,
                                                   .flash_type = flashType,
                                                   .reset_after = false,
                                                   .size_from_type = settings_.clear_all_flash == 1},
                                                  job_);
  clock::sleep_ms(500);
  after_download_registers(cam);
  clock::sleep_ms(500);
  return {.result = result};
}

}  // namespace burnbox::single
