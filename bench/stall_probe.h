#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "ui/event_loop.h"

namespace burnbox::bench {

// Times how long a task posted to a window's loop waits before it runs: a
// probe thread posts one every millisecond, and the longest wait is the
// longest stall, the time a drawn window would not repaint or answer a
// click.
class StallProbe {
 public:
  explicit StallProbe(ui::EventLoop& loop) : loop_(loop), thread_([this] { run(); }) {}
  ~StallProbe() {
    stop_ = true;
    thread_.join();
  }
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  void reset() { longest_us_ = 0; }
  double longest_ms() const { return static_cast<double>(longest_us_.load()) / 1000.0; }

 private:
  using Clock = std::chrono::steady_clock;

  void run() {
    while (!stop_) {
      auto ran = std::make_shared<std::atomic<bool>>(false);
      const Clock::time_point posted = Clock::now();
      loop_.post([ran] { *ran = true; });
      while (!*ran && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (*ran) {
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
        int64_t longest = longest_us_.load();
        while (waited > longest && !longest_us_.compare_exchange_weak(longest, waited)) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ui::EventLoop& loop_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longest_us_{0};
  std::thread thread_;
};

}  // namespace burnbox::bench
