#pragma once

// clang-format off
#include "gui/win32/windows_api.h"
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace burnbox::gui::win32::testing {

// Times the window thread's longest stall, the longest time a drawn window
// would neither repaint nor answer a click: a probe thread posts a message to
// a message-only window of the window thread every millisecond, and the
// window times how long each waited before it was dispatched. Any message
// loop of the thread dispatches it (the port's loop, a message box's), so a
// wait is the thread's and not only the port's. Made, read and destroyed on
// the window thread.
class WindowStallMeter {
 public:
  WindowStallMeter();
  ~WindowStallMeter();
  WindowStallMeter(const WindowStallMeter&) = delete;
  WindowStallMeter& operator=(const WindowStallMeter&) = delete;

  double longest_ms() const { return static_cast<double>(longest_us_.load()) / 1000.0; }
  // When the longest stall ended, in seconds from the meter's start or its
  // restart: where in a test's run to look for its cause.
  double longest_ended_s() const { return static_cast<double>(longest_ended_us_.load() - started_us_) / 1e6; }
  // Forgets what was measured and the probe that waits now: the time
  // between two windows of a test is the test's, when no loop runs.
  void restart();
  // Every stall of a frame or longer (16 ms, at 60 Hz), as "LENGTH ms at
  // END s", END counted as longest_ended_s() is.
  std::vector<std::string> frame_stalls() const { return frame_stalls_; }

 private:
  using Clock = std::chrono::steady_clock;

  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void probe();
  void arrived();

  HWND window_ = nullptr;
  std::atomic<int64_t> posted_us_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longest_us_{0};
  std::atomic<int64_t> longest_ended_us_{0};
  int64_t started_us_ = 0;
  std::vector<std::string> frame_stalls_;  // the window thread's only
  std::thread thread_;
};

}  // namespace burnbox::gui::win32::testing
