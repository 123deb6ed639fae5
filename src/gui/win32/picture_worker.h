#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "device/video_source.h"
#include "gui/win32/frame_picture.h"

namespace burnbox::gui::win32 {

// Turns the previews' frames into pictures beside the window thread, which
// then only paints them: the window hands over a frame, and hears through
// `ready` (called on the worker) once its picture waits in the frame's slot.
class PictureWorker {
 public:
  // Where one tile's pictures arrive. `busy` while a frame of it is being
  // converted: the window hands over no other meanwhile.
  struct Slot {
    std::mutex mutex;
    std::optional<FramePicture> picture;
    std::atomic<bool> busy{false};
  };

  explicit PictureWorker(std::function<void()> ready);
  ~PictureWorker();
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;

  // The picture of `frame` at `width` x `height`, into `slot`.
  void convert(std::shared_ptr<Slot> slot, device::VideoFrame frame, int width, int height);

 private:
  struct Job {
    std::shared_ptr<Slot> slot;
    device::VideoFrame frame;
    int width = 0;
    int height = 0;
  };
  void run();

  std::function<void()> ready_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace burnbox::gui::win32
