#include <ctime>

#include "base/clock.h"
#include "base/job_timeline.h"
#include "base/maker_ids.h"
#include "base/text.h"
#include "config/burn_log.h"
#include "config/match_device_set.h"
#include "config/stress_log.h"
#include "flash/command_table_loader.h"
#include "image/calibration.h"
#include "image/camera_flash_reader.h"
#include "image/serial_area.h"
#include "single/engine_calls.h"
#include "single/exit_codes.h"
#include "single/family_step.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint16_t kExposureCheckPids[] = {0x812C, 0x812E};

int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool needs_exposure_check(uint16_t vid, uint16_t pid) {
  if (vid != maker_ids().customer_vid) return false;
  for (uint16_t checked : kExposureCheckPids) {
    if (pid == checked) return true;
  }
  return false;
}

}  // namespace

// The worker thread of a job: prepares the camera-specific parts of the
// image, runs the family's download step and reports through the job fields,
// setting jobDone last.
void SingleWindow::JobWorker() {
  busy = true;
  const int64_t thread_start = wall_seconds();
  config::WriteBurnLog("    Start download progress");
  exitCode = kExitJobRunning;
  WindowCamera& cam = *selectedCamera;
  // Everything a job writes into the image belongs to this camera (its
  // serial area, its calibration); the next camera starts from the image as
  // loaded.
  std::vector<uint8_t> loaded_image = image.bytes;

  if (previewSetting_ == 1) {
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      window_->set_visible(ids::kPreviewLabel, false);
      window_->set_visible(ids::kLog, true);
      StopPreview();
    });
  }
  if (autoDlCheckVer_ == 0) autoDlCheckVer_ = 2;

  StepOutcome outcome = prepare_camera_image(cam);
  timeline::enter(timeline::Phase::kEraseProgram);
  if (!outcome.aborted) outcome = run_family_step();
  if (!outcome.aborted && outcome.result == kOk && needs_exposure_check(devVid, devPid)) {
    clock::sleep_ms(500);
    if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) {
      outcome.aborted = true;
    } else if (!engine::exposure_ok(*selectedCamera)) {
      AppendLog("   AE Fail...\r\n");
      outcome.result = kFail;
    }
  }
  jobSucceeded = !outcome.aborted && outcome.result == kOk;
  if (jobSucceeded) config::WriteBurnLog("    Download Success");

  image.bytes = std::move(loaded_image);
  const int64_t now = wall_seconds();
  config::WriteStressLog(format("Download Thread Start -> End spent %d seconds. \nDownload Function Start -> End spent "
                                "%d seconds.",
                                static_cast<int>(now - thread_start), static_cast<int>(now - jobStartTime_)),
                         record_mode());
  const int walk = walkIndex;
  if (walk >= 0 && static_cast<size_t>(walk) < walkList.size()) walkList[static_cast<size_t>(walk)]->done = true;
  jobDone = true;
}

// Rework keeps the camera's serial area, every family but 'n' keeps the
// camera's calibration blocks; a camera whose areas cannot be read is not
// programmed, so that it never loses them.
StepOutcome SingleWindow::prepare_camera_image(WindowCamera& cam) {
  const bool boot_code = config::runs_boot_code(identity.vid, identity.pid);
  if (settings_.burn_sn != 1 && rework_ && !boot_code) {
    config::WriteBurnLog("    REWORK!");
    if (cam.family() != 'n') {
      flash::CameraFlashReader reader(cam.link(), flashType);
      flash::ImageResult kept = flash::keep_serial_area(image.bytes, reader);
      if (!kept.ok()) return abort_job("Rework: " + kept.message);
    }
  } else if (rework_ && boot_code) {
    AppendLog("\r\n ROM code canno't Rework... ");
    config::WriteBurnLog("  ROM code canno't Rework...  ");
  }
  busy = true;
  idle = false;
  previewedOnce = false;
  flash::XuLink& link = cam.link();
  setFlashTypeResult_ = flash::set_flash_type(link, cam.state(), flashType);
  if (cam.family() != 'n') {
    flash::CameraFlashReader reader(cam.link(), flashType);
    flash::ImageResult carried = flash::carry_calibration(image.bytes, reader);
    if (!carried.ok()) return abort_job("Calibration: " + carried.message);
  }
  return {};
}

StepOutcome SingleWindow::abort_job(const std::string& reason) {
  AppendLog(reason + "\r\n");
  config::WriteBurnLog("  " + reason);
  return {.result = kFail, .aborted = true};
}

}  // namespace burnbox::single
