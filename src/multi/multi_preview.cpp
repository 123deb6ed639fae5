// The previews after a burn: the supervisor asks for one per port, the
// window's timers start them (at most two at a time, with retries) and end
// them after the preview time.

#include "base/clock.h"
#include "base/text.h"
#include "multi/multi_window.h"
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

void MultiWindow::preview_ports() {
  append_log("=== Operation : Preview ===\r\n");
  show_log();
  for (int row = 0; row < kPortCount; ++row) {
    if (!taking_part_[static_cast<size_t>(row)]) continue;
    PortJob& job = jobs_[static_cast<size_t>(row)];
    const uint8_t state = job.state.load();
    if (state == kPortError || state == kPortPreviewFailed || state == kPortFailed) {
      job.state = kPortFailed;
      job.done = 1;
      continue;
    }
    on_ui([this, row] {
      preview_attempts_[static_cast<size_t>(row)] = 0;
      if (settings_.preview_popup == 0) {
        window_->set_text_color(ids::kPreviewOutput + row, kWaitTextColour);
        window_->set_text(ids::kPreviewOutput + row, format("No. %d Wait", row + 1));
      }
      window_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewStartMs);
    });
    if (!batch_.pause_ms(kBetweenPreviewStartsMs)) return;
  }
  if (!batch_.wait_for_states({kPortPreviewFailed, kPortPreviewFinished, kPortFailed})) return;
  update_port_rows();
  append_log("All Preview Finished\r\n\r\n");
  show_log();
}

void MultiWindow::start_preview(int row) {
  const auto r = static_cast<size_t>(row);
  window_->kill_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row));
  PortJob& job = jobs_[r];
  job.state = kPortPreviewRequested;
  job.done = 0;
  int previewing = 0;
  for (int other = 0; other < kPortCount; ++other) {
    if (other != row && jobs_[static_cast<size_t>(other)].state.load() == kPortPreview) ++previewing;
  }
  if (previewing >= kMaxRunningPreviews) {
    window_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewStartMs);
    return;
  }
  camera::CapturePreview* preview = previews_[r].get();
  camera::Camera* cam = cameras_[r].get();
  int attempt = ++preview_attempts_[r];
  bool started = false;
  if (preview != nullptr) {
    preview->index = row;
    preview->tile_width = settings_.preview_popup == 1 ? settings_.preview_width : kEmbeddedWidth;
    preview->tile_height = settings_.preview_popup == 1 ? settings_.preview_height : kEmbeddedHeight;
    // The camera came back as a new device: its path now is the one to show.
    std::string path = cam != nullptr && cam->engine ? cam->engine->device_path : job.device_path;
    // The picture, or the verdict of a failed start, now covers the tile.
    if (settings_.preview_popup == 0) window_->set_text(ids::kPreviewOutput + row, "");
    started = preview->start_preview(path);
  }
  if (started) {
    ++running_previews_;
    job.state = kPortPreview;
    job.done = 0;
    window_->set_timer(ids::kPreviewEndTimer + static_cast<uint32_t>(row), settings_.preview_time_ms);
  } else {
    append_log(format("*Cannot preview Camera No. %.2d, retry %d/5 (0x%x)\r\n", row + 1, attempt,
                      static_cast<unsigned>(preview != nullptr ? preview->last_status() : kFail)));
    job.state = kPortPreviewRetry;
    job.done = 0;
    if (attempt >= kPreviewAttempts) {
      job.state = kPortPreviewFailed;
      job.done = 1;
    } else {
      // The next attempt follows from the timer rather than from a sleep, so
      // that the other ports' previews and the rows stay live meanwhile.
      window_->set_timer(ids::kPreviewStartTimer + static_cast<uint32_t>(row), kPreviewRetryMs);
    }
  }
  show_log();
}

void MultiWindow::end_preview(int row) {
  const auto r = static_cast<size_t>(row);
  window_->kill_timer(ids::kPreviewEndTimer + static_cast<uint32_t>(row));
  if (!previews_[r]) return preview_finished(row);
  // The stream ends on a worker; the port stays in preview, and counts as
  // one, until its end has been shown.
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  ui::EventLoop& loop = window_->loop();
  previews_[r]->stop_preview_later([&loop](std::function<void()> task) { loop.post(std::move(task)); },
                                   [this, alive, row](bool) {
                                     if (*alive) preview_finished(row);
                                   });
}

void MultiWindow::preview_finished(int row) {
  const auto r = static_cast<size_t>(row);
  append_log(format("Camera No. %d Preview Finish.\r\n", row + 1));
  --running_previews_;
  jobs_[r].state = kPortPreviewFinished;
  jobs_[r].done = 1;
  show_log();
}

}  // namespace burnbox::multi
