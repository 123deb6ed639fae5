#include "config/stress_log.h"
#include "single/single_window.h"

namespace burnbox::single {

void SingleWindow::choose_image() {
  ui::FileDialog dialog{.save = false,
                        .folder = false,
                        .title = "Please select a bin file",
                        .filter = "BIN Files|*.bin||",
                        .initial_path = (program_folder_ / "*.bin").string()};
  std::optional<std::string> chosen = window_->file_dialog(dialog);
  if (!chosen) return;
  image_.path = *chosen;
  if (!load_image(image_.path)) {
    append_log("load \r\n  \"" + image_.path + "\"\r\n fail.\r\n");
    return;
  }
  window_->set_enabled(ids::kDownload, true);
  clear_job_verdict();
  status_state_ = kStateIdle;
  show_status(pictures::kNeutral);
  window_->set_progress(ids::kProgress, 0);
}

void SingleWindow::toggle_rework() {
  rework_ = window_->checked(ids::kRework);
  window_->set_text(ids::kDownload, rework_ ? "Re-Work" : "Download");
}

void SingleWindow::start_preview() { preview_.start(); }

void SingleWindow::on_preview_end_timer() {
  window_->kill_timer(timers::kPreviewEnd);
  if (!preview_.on()) return;
  preview_.give_way_to_log();
  // The tile's verdict goes with the job's into the status panel, which
  // the log does not hide.
  if (const camera::CapturePreview* capture = preview_.capture(); capture && capture->verdict() && verdict_.given())
    verdict_.set_detail(capture->verdict()->text);
  config::write_status_line(" Preview finished.", record_mode());
  append_log("Preview finished.\r\n");
  window_->set_enabled(ids::kCameraList, true);
  idle_ = true;
  select_camera();
}

}  // namespace burnbox::single
