#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/device_port.h"
#include "device/video_source.h"

namespace burnbox::sim {

class SyntheticVideo;

// One camera's preview stream served to a peer over the filter wire: the
// bench's stream of the device at a path, opened afresh at each start, its
// newest frame kept until the peer fetches it. Used by one session's thread;
// frames arrive on the stream's own.
class VideoFeed {
 public:
  VideoFeed(device::DevicePort& port, std::string device_path);
  ~VideoFeed();
  VideoFeed(const VideoFeed&) = delete;
  VideoFeed& operator=(const VideoFeed&) = delete;

  // The formats the camera streams in; kStatusDeviceNotFunctioning when it
  // has no stream now (gone, or not running its firmware).
  [[nodiscard]] Status formats(std::vector<device::VideoFormat>& out);
  // Streams in `format`; a format the camera does not have is refused.
  [[nodiscard]] Status start(const device::VideoFormat& format);
  // The newest frame numbered `wanted` or later, waiting up to `patience`
  // for one: kOk with it, kStatusNotReady when none came meanwhile,
  // kStatusDeviceNotFunctioning once the stream ended (the camera left,
  // restarted or left its firmware), kFail when it was not started.
  [[nodiscard]] Status next_frame(uint64_t wanted, std::chrono::milliseconds patience, device::VideoFrame& out);
  [[nodiscard]] Status stop();

 private:
  std::unique_ptr<device::VideoSource> open_source();
  void on_frame(const device::VideoFrame& frame);
  bool ended() const;

  device::DevicePort& port_;
  const std::string device_path_;
  std::unique_ptr<device::VideoSource> source_;
  const SyntheticVideo* bench_stream_ = nullptr;  // the source, when the bench's own

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<device::VideoFrame> newest_;
};

}  // namespace burnbox::sim
