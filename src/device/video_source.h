/*
 * Defines the pixel format codes, the frame type and the interface through which a camera's
 * preview is configured, started and stopped.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/status.h"

namespace burnbox::device {

// Packs the first character into the lowest byte, so the code reads as text in little-endian
// memory: 'Y','U','Y','2' gives 0x32595559. Pass ASCII only, as a negative char would sign-extend
// over the higher bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
         (static_cast<uint32_t>(d) << 24);
}
constexpr uint32_t kFourccYuy2 = fourcc('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccMjpg = fourcc('M', 'J', 'P', 'G');

struct VideoFormat {
  uint32_t fourcc = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

struct VideoFrame {
  VideoFormat format;
  uint64_t sequence = 0;
  std::vector<uint8_t> data;
};

// The preview stream of one camera. Frames arrive on the source's own thread
// until stop() returns.
class VideoSource {
 public:
  using FrameCallback = std::function<void(const VideoFrame&)>;
  virtual ~VideoSource() = default;
  virtual std::vector<VideoFormat> formats() = 0;
  virtual VideoFormat current_format() = 0;
  [[nodiscard]] virtual Status set_format(const VideoFormat& format) = 0;
  // The callback runs on the source's thread, so state it shares with the caller needs its own
  // synchronisation.
  [[nodiscard]] virtual Status start(FrameCallback on_frame) = 0;
  [[nodiscard]] virtual Status stop() = 0;
};

}  // namespace burnbox::device
