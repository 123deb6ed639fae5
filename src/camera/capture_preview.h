#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "camera/preview_tile.h"
#include "device/device_port.h"
#include "device/video_source.h"

namespace burnbox::camera {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Text written on the preview's tile of the owner control after a stop or a
// failed start.
struct PreviewVerdict {
  std::string text;
  Rgb colour;
  Rect rect;
};

// The pop-up window of a preview in pop-up mode.
struct PreviewDialog {
  bool created = false;
  bool visible = false;
  std::string title;
  Rect rect;  // on the desktop
};

// The live picture of one camera, found by its device path, in a tile of the
// owner control (embedded) or in a pop-up window of its own. It keeps what a
// front end needs to show it: where the video goes, the frames, whether it
// runs, and the verdict text. Started and stopped on its window's thread;
// frames arrive on the stream's thread.
class CapturePreview {
 public:
  CapturePreview(device::DevicePort& port, bool popup, int owner_control_id);
  ~CapturePreview();
  CapturePreview(const CapturePreview&) = delete;
  CapturePreview& operator=(const CapturePreview&) = delete;

  // Starts the camera with this device path, or the current camera again
  // when no path is given. True when it runs.
  bool start_preview(std::optional<std::string_view> device_path);
  // True when it stopped; false when it was not running or failed to stop.
  bool stop_preview();
  // The tile's verdict text is about one camera and one job: the window
  // takes it away when it moves on to another.
  void clear_verdict();

  // The owner control's client area and the desktop (pop-up mode).
  void set_owner_area(int width, int height);
  void set_desktop_area(int width, int height);

  // Size of one tile: 133 x 100 until the window sets its own.
  int tile_width = 133;
  int tile_height = 100;
  // Number of this preview (0-based); shown as index + 1.
  int index = 0;
  bool whole_area = false;
  bool write_verdicts = true;
  bool smallest_format = false;

  bool popup() const { return popup_; }
  int owner_control_id() const { return owner_control_id_; }
  bool running() const { return running_; }
  bool rendered() const { return rendered_; }
  [[nodiscard]] Status last_status() const { return last_status_; }
  const std::string& filter_name() const { return filter_name_; }
  const std::optional<PreviewVerdict>& verdict() const { return verdict_; }
  const PreviewDialog& dialog() const { return dialog_; }
  // Where the video is placed: on the owner control, or in the pop-up.
  const Rect& video_rect() const { return video_rect_; }
  std::optional<device::VideoFormat> format() const { return format_; }

  uint64_t frames_received() const { return frames_received_.load(); }
  std::optional<device::VideoFrame> latest_frame() const;

 private:
  bool find_device(std::string_view device_path);
  bool build(const device::VideoInputDevice& device);
  void choose_smallest_format();
  void place_video();
  bool run();
  bool fail_start();
  bool stop_stream();
  void tear_down();
  Rect tile() const;
  void write_verdict(const char* format, Rgb colour);
  void on_frame(const device::VideoFrame& frame);

  device::DevicePort& port_;
  const bool popup_;
  const int owner_control_id_;
  int area_width_ = 0;
  int area_height_ = 0;
  int desktop_width_ = 1920;
  int desktop_height_ = 1080;

  std::vector<device::VideoInputDevice> devices_;
  std::optional<device::VideoInputDevice> current_;
  std::unique_ptr<device::VideoSource> source_;
  std::string filter_name_;
  bool rendered_ = false;
  bool running_ = false;
  Status last_status_ = kOk;
  std::optional<device::VideoFormat> format_;
  std::optional<PreviewVerdict> verdict_;
  PreviewDialog dialog_;
  Rect video_rect_;

  std::atomic<uint64_t> frames_received_{0};
  mutable std::mutex frame_mutex_;
  std::optional<device::VideoFrame> latest_frame_;
};

}  // namespace burnbox::camera
