#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/linux/system_calls.h"
#include "device/video_source.h"

namespace burnbox::device::linux_backend {

// The preview stream of a V4L2 capture node: formats from the driver's
// format and frame-size lists, memory-mapped streaming on a thread of its own.
class V4l2VideoSource final : public VideoSource {
 public:
  // Opens `node` ("/dev/video0") when it is a streaming capture node; null
  // otherwise, with a positive errno in `error` (ENOTTY: not a capture node).
  static std::unique_ptr<V4l2VideoSource> open(const SystemCalls& calls, const std::string& node, int& error);
  ~V4l2VideoSource() override;

  std::vector<VideoFormat> formats() override;
  VideoFormat current_format() override;
  // The driver may adjust a format it cannot deliver exactly; that answers
  // a failure, with the adjusted format in force.
  [[nodiscard]] Status set_format(const VideoFormat& format) override;
  // Frames arrive on the stream's thread; neither start() nor stop() may be
  // called from the frame callback.
  [[nodiscard]] Status start(FrameCallback on_frame) override;
  [[nodiscard]] Status stop() override;

 private:
  struct MappedBuffer {
    void* address = nullptr;
    size_t length = 0;
  };

  V4l2VideoSource(SystemCalls calls, int fd, int wake_fd) : calls_(std::move(calls)), fd_(fd), wake_fd_(wake_fd) {}
  [[nodiscard]] Status map_buffers();
  void unmap_buffers();
  void capture(FrameCallback on_frame, VideoFormat format);
  [[nodiscard]] Status stop_locked();

  SystemCalls calls_;
  int fd_;
  int wake_fd_;  // written by stop() to end the capture thread's wait
  std::mutex mutex_;
  std::vector<MappedBuffer> buffers_;
  std::thread thread_;
  bool streaming_ = false;
};

// The product's fourcc of a V4L2 pixel format and back (YUYV is YUY2).
uint32_t fourcc_from_v4l2(uint32_t pixel_format);
uint32_t v4l2_from_fourcc(uint32_t fourcc);

}  // namespace burnbox::device::linux_backend
