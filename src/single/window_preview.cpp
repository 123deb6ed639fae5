#include "single/window_preview.h"

#include <optional>

#include "single/dialog_ids.h"

namespace burnbox::single {

void WindowPreview::create() {
  if (!on()) return;
  capture_ =
      std::make_unique<camera::CapturePreview>(port_, settings_.after_download.preview_popup != 0, ids::kPreviewFrame);
  if (capture_->popup()) {
    capture_->tile_width = settings_.after_download.preview_width;
    capture_->tile_height = settings_.after_download.preview_height;
  }
}

void WindowPreview::start() {
  if (!capture_) return;
  capture_->index = selection_.row;
  // The picture takes the log's place while it runs: the tile never covers
  // the log.
  if (!capture_->popup()) {
    view_->set_visible(ids::kLog, false);
    view_->set_visible(ids::kPreviewLabel, true);
  }
  std::optional<std::string> path;
  if (selection_.camera != nullptr && selection_.camera->opened()) path = selection_.camera->cam->engine->device_path;
  if (!capture_->start_preview(path)) window_.log("Preview fail.\r\n");
  window_.show_log();
  view_->set_timer(timers::kPreviewEnd, settings_.after_download.preview_time_ms);
}

void WindowPreview::stop() {
  if (!capture_) return;
  capture_->index = selection_.row;
  if (capture_->running()) capture_->stop_preview();
  window_.show_log();
}

void WindowPreview::give_way_to_log() {
  view_->set_visible(ids::kPreviewLabel, false);
  view_->set_visible(ids::kLog, true);
  stop();
}

void WindowPreview::show_at_start() {
  const bool shown = on() && capture_ != nullptr;
  view_->set_checked(ids::kPreview, on());
  view_->set_visible(ids::kLog, !shown);
  view_->set_visible(ids::kPreviewLabel, shown);
  if (shown) start();
}

void WindowPreview::end() {
  if (capture_) capture_->stop_preview();
}

void WindowPreview::clear_verdict() {
  if (capture_) capture_->clear_verdict();
}

}  // namespace burnbox::single
