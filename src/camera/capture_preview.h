#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/status.h"
#include "camera/preview_tile.h"
#include "device/device_port.h"
#include "device/video_input_device.h"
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
// frames arrive on the stream's thread, and a stop asked for with
// stop_preview_later waits for the stream's end on a worker of its own.
class CapturePreview {
 public:
  // Runs a task on the preview's window thread; callable from any thread.
  using PostToWindow = std::function<void(std::function<void()>)>;

  CapturePreview(device::DevicePort& port, bool popup, int owner_control_id);
  ~CapturePreview();
  CapturePreview(const CapturePreview&) = delete;
  CapturePreview& operator=(const CapturePreview&) = delete;

  // Starts the camera with this device path, or the current camera again
  // when no path is given. True when it runs.
  bool start_preview(std::optional<std::string_view> device_path);
  // True when it stopped; false when it was not running or failed to stop.
  bool stop_preview();
  // The same stop without holding the window thread while the stream ends:
  // the source stops on a worker, and once it has, on the window thread
  // through `post`, the preview shows the result (running mark, verdict) and
  // `then` hears what stop_preview would have returned. Not running, `then`
  // hears false at once; asked for again while a stop is pending, it hears
  // false after that stop's end. A start, a stop or the preview's end meanwhile
  // waits for the pending stop and shows its result first.
  void stop_preview_later(PostToWindow post, std::function<void(bool stopped)> then);
  // From stop_preview_later until its result is shown; the preview still
  // counts as running meanwhile.
  bool stop_pending() const { return stopper_.joinable(); }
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
  bool show_stop(Status status);
  void stream_stopped(uint64_t serial);
  void finish_pending_stop();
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

  // The worker of a pending stop, the stops asked for since (the first hears
  // the result), and the number of the pending stop: a stop finished on the
  // window thread meanwhile makes its worker's late report stale.
  std::thread stopper_;
  std::vector<std::function<void(bool)>> stop_listeners_;
  uint64_t stop_serial_ = 0;
  Status pending_stop_status_ = kOk;
  // False once the preview is gone: a report posted after is dropped.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

  std::atomic<uint64_t> frames_received_{0};
  mutable std::mutex frame_mutex_;
  std::optional<device::VideoFrame> latest_frame_;
};

}  // namespace burnbox::camera
