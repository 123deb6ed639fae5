#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "stall_probe.h"

namespace burnbox::bench {

// The steps of one stall measurement, ticked by a timer on the window's
// loop: wait until the window is ready, let it settle, then reset the probe
// and act; once the action is done, keep measuring for a while (what it left
// running on the window's timers counts too), take the longest stall and
// close the window.
class StallScript {
 public:
  struct Steps {
    std::function<bool()> ready;
    std::function<void()> act;
    std::function<bool()> done;
    std::function<void()> close;
    // Measure from the window's start (its first paint) instead of from the
    // action after it has settled: no settling, the probe kept as it is.
    bool from_start = false;
  };

  StallScript(StallProbe& probe, Steps steps) : probe_(probe), steps_(std::move(steps)) {}

  void tick() {
    const Clock::time_point now = Clock::now();
    switch (step_) {
      case Step::kWaitReady:
        if (steps_.from_start) {
          step_ = Step::kRunning;
          steps_.act();
          break;
        }
        if (steps_.ready()) step_ = Step::kSettle, since_ = now;
        break;
      case Step::kSettle:
        if (now - since_ < kSettle) break;
        probe_.reset();
        step_ = Step::kRunning;
        steps_.act();
        break;
      case Step::kRunning:
        if (steps_.done()) step_ = Step::kAfter, since_ = now;
        break;
      case Step::kAfter:
        if (now - since_ < kAfterDone) break;
        result_ = probe_.longest_ms();
        finished_ = true;
        step_ = Step::kClosed;
        steps_.close();
        break;
      case Step::kClosed:
        break;
    }
  }

  bool finished() const { return finished_; }
  // The longest stall in milliseconds; -1 until finished.
  double result() const { return result_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSettle{500};
  static constexpr std::chrono::milliseconds kAfterDone{1500};
  enum class Step { kWaitReady, kSettle, kRunning, kAfter, kClosed };

  StallProbe& probe_;
  Steps steps_;
  Step step_ = Step::kWaitReady;
  Clock::time_point since_ = Clock::now();
  bool finished_ = false;
  double result_ = -1;
};

}  // namespace burnbox::bench
