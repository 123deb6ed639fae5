#include "camera/capture_preview.h"

#include <algorithm>

#include "base/discard.h"
#include "base/text.h"
#include "camera/preview_notice.h"
#include "device/windows_device_view.h"

namespace burnbox::camera {
namespace {

constexpr size_t kMaxKeptDevices = 20;
// Starting value of the smallest-format search: larger than any format.
constexpr uint32_t kNoFormatYet = 9999;
constexpr Rgb kVerdictFailed{255, 0, 0};
constexpr Rgb kVerdictOk{0, 255, 0};
// The verdict's rectangle, relative to the tile's origin.
constexpr Rect kVerdictBox{10, 10, 100, 60};

}  // namespace

CapturePreview::CapturePreview(device::DevicePort& port, bool popup, int owner_control_id)
    : port_(port), popup_(popup), owner_control_id_(owner_control_id) {}

CapturePreview::~CapturePreview() {
  *alive_ = false;
  // The worker ends with the source's stop: nothing else to wait for, and
  // no second stop to ask for.
  if (stopper_.joinable()) {
    stopper_.join();
    running_ = false;
  }
  tear_down();
}

void CapturePreview::set_owner_area(int width, int height) {
  area_width_ = width;
  area_height_ = height;
}

void CapturePreview::set_desktop_area(int width, int height) {
  desktop_width_ = width;
  desktop_height_ = height;
}

std::optional<device::VideoFrame> CapturePreview::latest_frame() const {
  std::lock_guard lock(frame_mutex_);
  return latest_frame_;
}

bool CapturePreview::start_preview(std::optional<std::string_view> device_path) {
  if (stop_pending()) finish_pending_stop();
  if (popup_) dialog_.created = true;
  std::vector<device::VideoInputDevice> listed;
  discard(device::enumerate_video_inputs(port_, listed),
          "a failed enumeration leaves the list empty: no camera to preview");
  devices_.clear();
  for (const device::VideoInputDevice& device : listed) {
    if (!device.friendly_name.empty() && devices_.size() < kMaxKeptDevices) devices_.push_back(device);
  }
  // A path that names no present camera starts nothing and leaves a running
  // preview of another camera as it is.
  if (device_path && !find_device(*device_path)) return fail_start();
  if (!current_) return fail_start();
  if (running_ && !stop_preview()) return fail_start();
  tear_down();
  if (!build(*current_)) {
    tear_down();
    return fail_start();
  }
  rendered_ = true;
  place_video();
  if (!run()) {
    tear_down();
    return fail_start();
  }
  running_ = true;
  // The video now covers the tile and any verdict written on it.
  verdict_.reset();
  if (popup_) dialog_.visible = true;
  notify_preview_changed();
  return true;
}

bool CapturePreview::stop_preview() {
  if (stop_pending()) finish_pending_stop();
  if (!running_) return false;
  const bool stopped = stop_stream();
  notify_preview_changed();
  return stopped;
}

void CapturePreview::stop_preview_later(PostToWindow post, std::function<void(bool stopped)> then) {
  if (stop_pending()) {
    stop_listeners_.push_back(std::move(then));
    return;
  }
  if (!running_) {
    then(false);
    return;
  }
  stop_listeners_.push_back(std::move(then));
  const uint64_t serial = ++stop_serial_;
  // Only the worker touches the source until the stop is finished; the join
  // there hands its status over.
  device::VideoSource* source = source_.get();
  stopper_ = std::thread([this, source, serial, alive = alive_, post = std::move(post)] {
    pending_stop_status_ = source->stop();
    post([this, alive, serial] {
      if (*alive) stream_stopped(serial);
    });
  });
}

void CapturePreview::stream_stopped(uint64_t serial) {
  // A start or a stop on the window thread finished it before this report.
  if (serial != stop_serial_ || !stop_pending()) return;
  finish_pending_stop();
}

void CapturePreview::finish_pending_stop() {
  stopper_.join();
  const bool stopped = show_stop(pending_stop_status_);
  notify_preview_changed();
  std::vector<std::function<void(bool)>> listeners;
  listeners.swap(stop_listeners_);
  for (size_t i = 0; i < listeners.size(); ++i) listeners[i](i == 0 && stopped);
}

void CapturePreview::clear_verdict() {
  if (!verdict_) return;
  verdict_.reset();
  notify_preview_changed();
}

bool CapturePreview::stop_stream() { return show_stop(source_->stop()); }

bool CapturePreview::show_stop(Status status) {
  last_status_ = status;
  if (failed(last_status_)) {
    if (popup_) dialog_.visible = false;
    write_verdict("No. %d FAILED.", kVerdictFailed);
    return false;
  }
  running_ = false;
  if (popup_) {
    dialog_.visible = false;
    return true;
  }
  write_verdict("No. %d OK", kVerdictOk);
  return true;
}

// The device is the first kept one whose path, without its "\\?\" prefix and
// with "\" read as "#", occurs in the given path read the same way.
bool CapturePreview::find_device(std::string_view device_path) {
  const std::string wanted = replace_all(std::string(device_path), '\\', '#');
  for (const device::VideoInputDevice& device : devices_) {
    if (device.device_path.size() < 4) continue;
    const std::string shortened = replace_all(device.device_path.substr(4), '\\', '#');
    if (wanted.find(shortened) != std::string::npos) {
      current_ = device;
      return true;
    }
  }
  return false;
}

bool CapturePreview::build(const device::VideoInputDevice& device) {
  filter_name_ = device.friendly_name;
  source_ = device::open_video_source(port_, device);
  if (!source_) {
    last_status_ = E_FAIL_STATUS;
    return false;
  }
  if (smallest_format) choose_smallest_format();
  format_ = source_->current_format();
  return true;
}

// The smallest width and the smallest height over the YUY2 and MJPG formats,
// each on its own.
void CapturePreview::choose_smallest_format() {
  uint32_t width = kNoFormatYet;
  uint32_t height = kNoFormatYet;
  for (const device::VideoFormat& format : source_->formats()) {
    if (format.fourcc != device::kFourccYuy2 && format.fourcc != device::kFourccMjpg) continue;
    width = std::min(width, format.width);
    height = std::min(height, format.height);
  }
  // A camera without such formats keeps its own.
  if (width == kNoFormatYet && height == kNoFormatYet) return;
  device::VideoFormat chosen = source_->current_format();
  chosen.width = width;
  chosen.height = height;
  last_status_ = source_->set_format(chosen);
}

void CapturePreview::place_video() {
  if (!popup_) {
    video_rect_ = tile();
    return;
  }
  const Rect on_desktop = preview_tile(desktop_width_, desktop_height_, tile_width, tile_height, index, whole_area);
  dialog_.title = burnbox::format("Camera NO. %.2d", index + 1);
  dialog_.rect = on_desktop;
  video_rect_ = Rect{0, 0, on_desktop.width(), on_desktop.height()};
}

bool CapturePreview::run() {
  last_status_ = source_->start([this](const device::VideoFrame& frame) { on_frame(frame); });
  if (!failed(last_status_)) return true;
  discard(source_->stop(), "best effort: the start already failed, and the caller reports that");
  return false;
}

bool CapturePreview::fail_start() {
  write_verdict("No. %d fAILED", kVerdictFailed);
  notify_preview_changed();
  return false;
}

void CapturePreview::tear_down() {
  if (source_ && running_) discard(source_->stop(), "best effort: the source is dropped next in any case");
  source_.reset();
  running_ = false;
  rendered_ = false;
  format_.reset();
}

Rect CapturePreview::tile() const {
  return preview_tile(area_width_, area_height_, tile_width, tile_height, index, whole_area);
}

void CapturePreview::write_verdict(const char* text_format, Rgb colour) {
  if (popup_ || !write_verdicts) return;
  const Rect at = tile();
  verdict_ = PreviewVerdict{
      burnbox::format(text_format, index + 1),
      colour,
      Rect{at.left + kVerdictBox.left, at.top + kVerdictBox.top, at.left + kVerdictBox.right,
           at.top + kVerdictBox.bottom},
  };
}

void CapturePreview::on_frame(const device::VideoFrame& frame) {
  frames_received_.fetch_add(1);
  {
    std::lock_guard lock(frame_mutex_);
    latest_frame_ = frame;
  }
  notify_preview_changed();
}

}  // namespace burnbox::camera
