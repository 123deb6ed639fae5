#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "camera/capture_preview.h"
#include "config/window_settings.h"
#include "device/device_port.h"
#include "single/camera_selection.h"
#include "ui/window.h"

namespace burnbox::single {

// The preview of the selected camera in the single-camera window: its
// picture in the log's place (or in a tile of its own) after a job that
// passed, and on a cedar.ini station from the start, while [PREVIEW]
// Preview is on.
class WindowPreview {
 public:
  // What the preview uses of the window.
  struct Window {
    std::function<void(const std::string&)> log;
    std::function<void()> show_log;
  };

  WindowPreview(Window window, device::DevicePort& port, const config::SingleWindowSettings& settings,
                const CameraSelection& selection)
      : window_(std::move(window)), port_(port), settings_(settings), selection_(selection) {}

  void attach(ui::Window& view) { view_ = &view; }

  // [PREVIEW] Preview as the window holds it (in memory); 1 is on.
  const int& setting() const { return setting_; }
  void set_setting(int setting) { setting_ = setting; }
  bool on() const { return setting_ == 1; }

  // The capture of the pictures, made once the first list is built when
  // the preview is on; null until then.
  void create();
  const camera::CapturePreview* capture() const { return capture_.get(); }
  bool running() const { return capture_ && capture_->running(); }

  // Shows the selected camera's picture for the settings' time.
  void start();
  void stop();
  // The log takes the picture's place again.
  void give_way_to_log();
  // A cedar.ini station's preview from the start.
  void show_at_start();
  // The capture ends at once (another camera is read, the window closes).
  void end();
  void clear_verdict();

  // The camera that passed has been previewed since its job began.
  bool previewed_once() const { return previewed_once_; }
  void set_previewed_once(bool previewed) { previewed_once_ = previewed; }

 private:
  Window window_;
  device::DevicePort& port_;
  const config::SingleWindowSettings& settings_;
  const CameraSelection& selection_;
  ui::Window* view_ = nullptr;
  std::unique_ptr<camera::CapturePreview> capture_;
  int setting_ = 0;
  std::atomic<bool> previewed_once_{false};
};

}  // namespace burnbox::single
