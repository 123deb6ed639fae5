#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "device/video_source.h"
#include "sim/sim_camera.h"

namespace burnbox::sim {

// The preview stream of a bench camera running its firmware: colour bars
// with a bar that moves every frame, at 30 frames per second of device time
// (but never faster than the host can look at them). The stream ends when
// the camera instance leaves the bus.
class SyntheticVideo final : public device::VideoSource {
 public:
  SyntheticVideo(std::shared_ptr<SimCamera> camera, uint64_t generation);
  ~SyntheticVideo() override;

  std::vector<device::VideoFormat> formats() override;
  device::VideoFormat current_format() override;
  [[nodiscard]] Status set_format(const device::VideoFormat& format) override;
  [[nodiscard]] Status start(FrameCallback on_frame) override;
  [[nodiscard]] Status stop() override;

  static device::VideoFrame make_frame(const device::VideoFormat& format, uint64_t sequence);
  // True once the stream ended by itself: the camera left, restarted or
  // left its firmware.
  bool ended() const { return ended_; }

 private:
  void run(FrameCallback on_frame);

  std::shared_ptr<SimCamera> camera_;
  uint64_t generation_;
  std::mutex mutex_;
  device::VideoFormat format_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace burnbox::sim
