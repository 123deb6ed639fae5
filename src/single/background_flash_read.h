#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "single/window_camera.h"

namespace burnbox::single {

// Family 'l' jobs need the first 64 KiB of the flash read, which takes a
// while: the read runs beside the window from the camera's selection on. A
// camera is driven by one thread at a time, so whatever else wants the
// camera waits until the read is over.
class BackgroundFlashRead {
 public:
  BackgroundFlashRead() = default;
  ~BackgroundFlashRead() { finish(); }
  BackgroundFlashRead(const BackgroundFlashRead&) = delete;
  BackgroundFlashRead& operator=(const BackgroundFlashRead&) = delete;

  // Reads `cam`'s flash head with flash type `type`; a camera that does not
  // need it is ready at once.
  void start(WindowCamera* cam, flash::FlashType type, bool needed);
  // Waits for the read's end.
  void finish();
  // The read has ended (or none runs): finishing it takes no time.
  bool over() const { return ready_ || !thread_.joinable(); }
  bool ready() const { return ready_; }

 private:
  std::vector<uint8_t> head_;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

}  // namespace burnbox::single
