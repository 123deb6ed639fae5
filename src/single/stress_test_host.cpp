#include "single/single_window.h"

// The window's side of the stress test: what the test uses of the window,
// and the download button's caption while the test is checked.
namespace burnbox::single {

WindowStressTest::Window SingleWindow::stress_test_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .clear_log =
              [this] {
                log_.clear();
                job_runner_.log_cleared();
              },
          .idle = [this] { return idle_.load(); },
          .row_of = [this](const HubPort& where) { return device_changes_.row_of(where); },
          .select_row_then =
              [this](int row, Step then) {
                window_->select_row(ids::kCameraList, row);
                select_camera_then(std::move(then));
              },
          .start_job =
              [this] {
                job_runner_.start();
                return !ended_;
              },
          .fail_verdict = [this](const std::string& detail) { give_job_verdict(false, detail); },
          .show_status = [this](int picture) { show_status(picture); },
          .release_camera = [this] { busy_ = false; },
          .record_mode = [this] { return record_mode(); },
          .selection = &selection_,
          .job_flash_type = &job_flash_type_,
          .burned_image = &job_runner_.burned_image(),
          .program_folder = &program_folder_};
}

void SingleWindow::stress_button_caption() {
  if (window_->checked(ids::kStressCheck)) {
    window_->set_text(ids::kDownload, "Stress Test");
  } else if (rework_) {
    window_->set_text(ids::kDownload, "Re-work");
  } else {
    window_->set_text(ids::kDownload, settings_.start.download_all == 1 ? "Download All" : "Download");
  }
}

}  // namespace burnbox::single
