// The preview tiles after a burn: asked for by the supervisor, started and
// ended by the window's timers.
#include "multi/preview_tiles.h"

#include "base/clock.h"
#include "base/text.h"
#include "multi/multi_window_ids.h"

namespace burnbox::multi {
namespace {

constexpr uint32_t kPreviewStartMs = 1000;
constexpr uint32_t kBetweenPreviewStartsMs = 500;
constexpr uint32_t kPreviewRetryMs = 1000;
constexpr int kPreviewAttempts = 5;
constexpr int kMaxRunningPreviews = 2;
constexpr int kEmbeddedWidth = 133;
constexpr int kEmbeddedHeight = 100;
constexpr ui::Rgb kWaitTextColour{0xFA, 0xFA, 0x00};

}  // namespace

void PreviewTiles::preview_ports() {
  window_.log("=== Operation : Preview ===\r\n");
  window_.show_log();
  for (int row = 0; row < kPortCount; ++row) {
    if (!(*window_.taking_part)[static_cast<size_t>(row)]) continue;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    const uint8_t state = job.state.load();
    if (state == kPortError || state == kPortPreviewFailed || state == kPortFailed) {
      job.state = kPortFailed;
      job.done = 1;
      continue;
    }
    window_.on_ui([this, row] {
      attempts_[static_cast<size_t>(row)] = 0;
      if (!settings_.preview.popup) {
        view_->set_text_color(ids::kPreviewOutput + row, kWaitTextColour);
        view_->set_text(ids::kPreviewOutput + row, format("No. %d Wait", row + 1));
      }
      view_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewStartMs);
    });
    if (!batch_.pause_ms(kBetweenPreviewStartsMs)) return;
  }
  if (!batch_.wait_for_states({kPortPreviewFailed, kPortPreviewFinished, kPortFailed})) return;
  window_.update_rows();
  window_.log("All Preview Finished\r\n\r\n");
  window_.show_log();
}

void PreviewTiles::start(int row) {
  const auto r = static_cast<size_t>(row);
  view_->kill_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row));
  PortJob& job = jobs_[r];
  job.state = kPortPreviewRequested;
  job.done = 0;
  int previewing = 0;
  for (int other = 0; other < kPortCount; ++other) {
    if (other != row && jobs_[static_cast<size_t>(other)].state.load() == kPortPreview) ++previewing;
  }
  if (previewing >= kMaxRunningPreviews) {
    view_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewStartMs);
    return;
  }
  camera::CapturePreview* preview = previews_[r].get();
  camera::Camera* cam = (*window_.cameras)[r].get();
  int attempt = ++attempts_[r];
  bool started = false;
  if (preview != nullptr) {
    preview->index = row;
    preview->tile_width = settings_.preview.popup ? settings_.preview.width : kEmbeddedWidth;
    preview->tile_height = settings_.preview.popup ? settings_.preview.height : kEmbeddedHeight;
    // The camera came back as a new device: its path now is the one to show.
    std::string path = cam != nullptr && cam->engine ? cam->engine->device_path : job.device_path;
    // The picture, or the verdict of a failed start, now covers the tile.
    if (!settings_.preview.popup) view_->set_text(ids::kPreviewOutput + row, "");
    started = preview->start_preview(path);
  }
  if (started) {
    ++running_;
    job.state = kPortPreview;
    job.done = 0;
    view_->set_timer(ids::kPreviewEndTimer + static_cast<uint32_t>(row), settings_.preview.time_ms);
  } else {
    window_.log(format("*Cannot preview Camera No. %.2d, retry %d/5 (0x%x)\r\n", row + 1, attempt,
                       static_cast<unsigned>(preview != nullptr ? preview->last_status() : kFail)));
    job.state = kPortPreviewRetry;
    job.done = 0;
    if (attempt >= kPreviewAttempts) {
      job.state = kPortPreviewFailed;
      job.done = 1;
    } else {
      // The next attempt follows from the timer rather than from a sleep, so
      // that the other ports' previews and the rows stay live meanwhile.
      view_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewRetryMs);
    }
  }
  window_.show_log();
}

void PreviewTiles::end(int row) {
  const auto r = static_cast<size_t>(row);
  view_->kill_timer(ids::kPreviewEndTimer + static_cast<uint32_t>(row));
  if (!previews_[r]) return finished(row);
  // The stream ends on a worker; the port stays in preview, and counts as
  // one, until its end has been shown.
  std::shared_ptr<std::atomic<bool>> alive = window_.alive;
  ui::EventLoop& loop = view_->loop();
  previews_[r]->stop_preview_later([&loop](std::function<void()> task) { loop.post(std::move(task)); },
                                   [this, alive, row](bool) {
                                     if (*alive) finished(row);
                                   });
}

void PreviewTiles::finished(int row) {
  const auto r = static_cast<size_t>(row);
  window_.log(format("Camera No. %d Preview Finish.\r\n", row + 1));
  --running_;
  jobs_[r].state = kPortPreviewFinished;
  jobs_[r].done = 1;
  window_.show_log();
}

camera::CapturePreview& PreviewTiles::tile(int row) {
  auto& preview = previews_[static_cast<size_t>(row)];
  if (!preview)
    preview = std::make_unique<camera::CapturePreview>(port_, settings_.preview.popup, ids::kPreviewOutput + row);
  return *preview;
}

void PreviewTiles::clear_verdict(int row) {
  window_.on_ui([this, row] {
    if (camera::CapturePreview* preview = previews_[static_cast<size_t>(row)].get()) preview->clear_verdict();
  });
}

}  // namespace burnbox::multi
