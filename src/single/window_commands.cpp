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

void SingleWindow::toggle_preview() { preview_setting_ = window_->checked(ids::kPreview) ? 1 : 0; }

void SingleWindow::start_preview() {
  if (!preview_) return;
  preview_->index = selection_.row;
  // The picture takes the log's place while it runs: the tile never covers
  // the log.
  if (!preview_->popup()) {
    window_->set_visible(ids::kLog, false);
    window_->set_visible(ids::kPreviewLabel, true);
  }
  std::optional<std::string> path;
  if (selection_.camera != nullptr && selection_.camera->opened()) path = selection_.camera->cam->engine->device_path;
  if (!preview_->start_preview(path)) append_log("Preview fail.\r\n");
  show_log();
  window_->set_timer(timers::kPreviewEnd, settings_.after_download.preview_time_ms);
}

void SingleWindow::stop_preview() {
  if (!preview_) return;
  preview_->index = selection_.row;
  if (preview_->running()) preview_->stop_preview();
  show_log();
}

void SingleWindow::on_preview_end_timer() {
  window_->kill_timer(timers::kPreviewEnd);
  if (preview_setting_ != 1) return;
  window_->set_visible(ids::kPreviewLabel, false);
  window_->set_visible(ids::kLog, true);
  stop_preview();
  // The tile's verdict goes with the job's into the status panel, which
  // the log does not hide.
  if (preview_ && preview_->verdict() && verdict_.given()) verdict_.set_detail(preview_->verdict()->text);
  config::write_status_line(" Preview finished.", record_mode());
  append_log("Preview finished.\r\n");
  window_->set_enabled(ids::kCameraList, true);
  idle_ = true;
  select_camera();
}

}  // namespace burnbox::single
