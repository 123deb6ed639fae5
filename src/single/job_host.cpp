#include "single/exit_codes.h"
#include "single/single_window.h"

// The window's side of a job: what it hands the job when it starts, what it
// takes back when the job has ended, and what the job tells it meanwhile.
namespace burnbox::single {

JobSetup SingleWindow::job_setup() {
  return {.camera = selectedCamera,
          .image = image.bytes,
          .flash_type = flashType,
          .sf_type = sfType,
          .family = familyCode,
          .identity = identity,
          .selected_vid = devVid,
          .selected_pid = devPid,
          .rework = rework_,
          .settings = settings_,
          .string_block = stringBlock_,
          .record_mode = record_mode(),
          .start_time = jobStartTime_};
}

void SingleWindow::take_back_job_results() {
  const JobSetup& ended = job_.setup();
  if (ended.camera == nullptr) return;
  selectedCamera = ended.camera;
  flashType = ended.flash_type;
  sfType = ended.sf_type;
  identity = ended.identity;
  // A part that only takes a download after a restart into the boot code
  // stays marked so for the jobs after this one.
  settings_.rom_burn = ended.settings.rom_burn;
}

void SingleWindow::job_began() {
  busy = true;
  previewedOnce = false;
  exitCode = kExitJobRunning;
  if (previewSetting_ == 1) {
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      window_->set_visible(ids::kPreviewLabel, false);
      window_->set_visible(ids::kLog, true);
      StopPreview();
    });
  }
  if (autoDlCheckVer_ == 0) autoDlCheckVer_ = 2;
}

void SingleWindow::camera_restarts() {
  busy = true;
  idle = false;
}

WindowCamera& SingleWindow::replacement_camera() {
  replacementCamera_ = std::make_unique<WindowCamera>(list_, definitionKey_, assets_);
  return *replacementCamera_;
}

}  // namespace burnbox::single
