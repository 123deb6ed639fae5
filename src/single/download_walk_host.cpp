#include "config/stress_log.h"
#include "single/exit_codes.h"
#include "single/single_window.h"

// The window's side of the Download ALL walk: what the walk uses of the
// window.
namespace burnbox::single {
namespace {

constexpr uint32_t kWalkPollMs = 500;

}  // namespace

WindowDownloadWalk::Window SingleWindow::download_walk_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .status_line = [this](const std::string& text) { config::write_status_line(text, record_mode()); },
          .row_of = [this](const HubPort& where) { return device_changes_.row_of(where); },
          .selected_row = [this] { return selection_.camera == nullptr ? -1 : selection_.row; },
          .select_row_then =
              [this](int row, Step then) {
                window_->select_row(ids::kCameraList, row);
                select_camera_then(std::move(then));
              },
          .start_job =
              [this] {
                const int started = job_runner_.start();
                return started == kExitSuccess || started == SingleJobRunner::kWaits;
              },
          .tick_later = [this] { window_->set_timer(timers::kDispatch, kWalkPollMs); },
          .set_last_job = [this](bool last) { last_device_ = last; },
          .release_list = [this] { window_->set_enabled(ids::kCameraList, true); },
          .end_run_with_left_out =
              [this] {
                if (cmd_.command_line_mode) end_process(kExitNoCamera, "a camera of the walk was left out");
              },
          .walks_all = [this] { return settings_.start.download_all == 1; },
          .ended = [this] { return ended_; }};
}

}  // namespace burnbox::single
