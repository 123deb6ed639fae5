#include "single/exit_codes.h"
#include "single/single_window.h"

// The window's side of a job: what it hands the job when it starts, what it
// takes back when the job has ended, and what the job tells it meanwhile.
namespace burnbox::single {

JobSetup SingleWindow::job_setup() {
  return {.camera = selection_.camera,
          .image = image_.file.bytes,
          .flash_type = flash_type_,
          .sf_type = job_flash_type_,
          .family = family_code_,
          .identity = selection_.identity,
          .selected_vid = selection_.vid,
          .selected_pid = selection_.pid,
          .rework = rework_,
          .settings = settings_,
          .string_block = image_.string_block,
          .record_mode = record_mode(),
          .start_time = job_start_time_};
}

void SingleWindow::take_back_job_results() {
  const JobSetup& ended = job_.setup();
  if (ended.camera == nullptr) return;
  selection_.camera = ended.camera;
  flash_type_ = ended.flash_type;
  job_flash_type_ = ended.sf_type;
  selection_.identity = ended.identity;
  burned_image_ = ended.image;
  // A part that only takes a download after a restart into the boot code
  // stays marked so for the jobs after this one.
  settings_.burn.rom_burn = ended.settings.burn.rom_burn;
}

void SingleWindow::job_began() {
  busy_ = true;
  previewed_once_ = false;
  exit_code_ = kExitJobRunning;
  if (preview_setting_ == 1) {
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      window_->set_visible(ids::kPreviewLabel, false);
      window_->set_visible(ids::kLog, true);
      stop_preview();
    });
  }
  if (auto_download_check_version_ == 0) auto_download_check_version_ = 2;
}

void SingleWindow::camera_restarts() {
  busy_ = true;
  idle_ = false;
}

WindowCamera& SingleWindow::replacement_camera() {
  replacement_camera_ = std::make_unique<WindowCamera>(list_, definition_key_, assets_);
  return *replacement_camera_;
}

}  // namespace burnbox::single
