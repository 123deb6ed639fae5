#include "single/single_window.h"

// The window's side of its jobs' records: what the record uses of the
// window, and the close that waits for a running job and its record.
namespace burnbox::single {

WindowJobRecord::Window SingleWindow::job_record_window() {
  return {.log = [this](const std::string& text) { append_log(text); },
          .record_mode = [this] { return record_mode(); },
          .exit_code = [this] { return exit_code_.load(); },
          .ids_image_gives = [this](std::span<const uint8_t> bytes) { return ids_image_gives(bytes); }};
}

void SingleWindow::close_after_job() {
  window_->kill_timer(timers::kProgress);
  job_record_.finish_after_close(
      [this] {
        job_.join();
        job_record_.note_result(job_.setup(), image_.string_block);
        return job_.succeeded();
      },
      [this] { end_process(exit_code_, "stopped during the job"); });
}

}  // namespace burnbox::single
