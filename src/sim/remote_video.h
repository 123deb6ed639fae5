#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/video_source.h"
#include "sim/filter_link.h"

namespace burnbox::sim {

// The preview stream of a bench camera carried over a filter link, for the
// capture pin of an emulated filter in another process. Frames are fetched
// one at a time; the bench waits a little for each. Its requests take turns
// with the link's others: a link of its own keeps them from waiting on
// frames.
class RemoteVideo {
 public:
  // Null when the bench has no device at `device_path` now.
  static std::unique_ptr<RemoteVideo> open(std::shared_ptr<FilterLink> link, const std::string& device_path);
  ~RemoteVideo();
  RemoteVideo(const RemoteVideo&) = delete;
  RemoteVideo& operator=(const RemoteVideo&) = delete;

  // kStatusDeviceNotFunctioning when the camera has no stream now (gone,
  // not running its firmware) or the link is lost.
  [[nodiscard]] Status formats(std::vector<device::VideoFormat>& out);
  [[nodiscard]] Status start(const device::VideoFormat& format);
  // The newest frame numbered `wanted` or later: kOk with it; kStatusNotReady
  // when none came within the bench's wait; any other status once the
  // stream ended (the camera left or restarted, or the link is lost).
  [[nodiscard]] Status next_frame(uint64_t wanted, device::VideoFrame& out);
  [[nodiscard]] Status stop();

 private:
  RemoteVideo(std::shared_ptr<FilterLink> link, uint32_t handle) : link_(std::move(link)), handle_(handle) {}

  std::shared_ptr<FilterLink> link_;
  uint32_t handle_;
};

}  // namespace burnbox::sim
