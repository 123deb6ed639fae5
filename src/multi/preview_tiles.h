#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "camera/camera.h"
#include "camera/capture_preview.h"
#include "config/window_settings.h"
#include "device/device_port.h"
#include "multi/batch_runner.h"
#include "multi/port_job.h"
#include "multi/port_state.h"
#include "ui/window.h"

namespace burnbox::multi {

// The preview tiles of the multi-camera window after a burn: the
// supervisor asks for one per port, the window's timers start them (at most
// two at a time, with retries) and end them after the preview time. The
// tiles are made, started and stopped on the window thread only.
class PreviewTiles {
 public:
  // What the tiles use of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    std::function<void()> show_log;
    std::function<void(std::function<void()>)> on_ui;
    std::function<void()> update_rows;
    const std::array<bool, kPortCount>* taking_part = nullptr;
    const std::array<std::unique_ptr<camera::Camera>, kPortCount>* cameras = nullptr;
    // False once the window has gone; a stream's end may come later.
    std::shared_ptr<std::atomic<bool>> alive;
  };

  PreviewTiles(Window window, device::DevicePort& port, const config::MultiWindowSettings& settings,
               std::array<PortJob, kPortCount>& jobs, BatchRunner& batch)
      : window_(std::move(window)), port_(port), settings_(settings), jobs_(jobs), batch_(batch) {}

  void attach(ui::Window& view) { view_ = &view; }
  // The row's tile, made at its first call; window thread.
  camera::CapturePreview& tile(int row);
  // Null before the first scan; window thread.
  const camera::CapturePreview* preview(int row) const { return previews_[static_cast<size_t>(row)].get(); }

  // Supervisor thread: asks for each taking-part port's preview and waits
  // for them all; nothing when the batch is being stopped.
  void preview_ports();
  // Window thread: the row's start and end timers.
  void start(int row);
  void end(int row);
  // A port that failed after its preview must not keep the preview's "OK"
  // on its tile; any thread.
  void clear_verdict(int row);

 private:
  void finished(int row);

  Window window_;
  device::DevicePort& port_;
  const config::MultiWindowSettings& settings_;
  std::array<PortJob, kPortCount>& jobs_;
  BatchRunner& batch_;
  ui::Window* view_ = nullptr;
  std::array<std::unique_ptr<camera::CapturePreview>, kPortCount> previews_;
  std::array<int, kPortCount> attempts_{};
  int running_ = 0;
};

}  // namespace burnbox::multi
