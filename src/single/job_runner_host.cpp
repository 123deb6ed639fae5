#include "base/text.h"
#include "single/exit_codes.h"
#include "single/single_window.h"

// The window's side of its jobs: what the job runner shows in the window,
// and what it asks of it.
namespace burnbox::single {

SingleJobRunner::WindowState SingleWindow::job_runner_state() {
  return {.settings_file = settings_file_,
          .settings = settings_,
          .command_line = cmd_,
          .selection = selection_,
          .image = image_,
          .flash_type = flash_type_,
          .job_flash_type = job_flash_type_,
          .family = family_code_,
          .rework = rework_,
          .preview_setting = preview_.setting(),
          .flash_head_read = flash_head_read_,
          .burned_ports = burned_ports_,
          .exit_code = exit_code_,
          .last_device = last_device_,
          .ended = ended_,
          .log = log_};
}

void SingleWindow::wait_for_flash_read() { download_dispatch_.continue_job_after_flash_read(); }

void SingleWindow::job_begins() {
  status_state_ = kStateRunning;
  show_status(pictures::kRunning);
  idle_ = false;
  // Plug handling must leave the cameras alone from now on, not only once
  // the worker has begun: a rebuild due now would free the camera under it.
  busy_ = true;
  // A rebuild that plugging had asked for waits for the one after the job.
  window_->kill_timer(timers::kArrival);
  window_->kill_timer(timers::kRemoval);
}

void SingleWindow::show_progress(int percent) {
  window_->set_progress(ids::kProgress, percent);
  window_->set_text(ids::kPercentText, format("%d%%", percent));
  if (percent > 70 && percent < 80) show_status(pictures::kCountThree);
  if (percent > 80 && percent < 90) show_status(pictures::kCountTwo);
  if (percent > 90 && percent < 100) show_status(pictures::kCountOne);
  busy_ = true;
}

void SingleWindow::hide_preview() {
  if (preview_.on()) preview_.give_way_to_log();
}

void SingleWindow::job_settled(bool succeeded) {
  if (preview_.setting() == 0 || !succeeded) idle_ = true;
  append_log("=======================================\r\n");
  show_log();
  busy_ = false;
  device_changes_.refresh(true);
}

void SingleWindow::result_written(bool passed) {
  written_result_ = passed ? WrittenResult::kPass : WrittenResult::kFail;
}

history::CameraIds SingleWindow::camera_texts() const {
  return {.manufacturer = window_->text(ids::kCurManufacturer),
          .product = window_->text(ids::kCurProduct),
          .serial = window_->text(ids::kCurSerial)};
}

void SingleWindow::worker_began() {
  busy_ = true;
  preview_.set_previewed_once(false);
  exit_code_ = kExitJobRunning;
  if (preview_.on()) {
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) preview_.give_way_to_log();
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
