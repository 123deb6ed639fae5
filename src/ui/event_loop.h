#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/clock.h"

namespace burnbox::ui {

class Presenter;

// How the loop waits while it has nothing due. Without a driver it sleeps on
// its own condition variable (headless, tests). A front end with an event
// queue of its own installs a driver that processes that queue instead, so
// that its widgets stay live whenever a controller's loop waits, nested
// modal loops included.
class LoopDriver {
 public:
  virtual ~LoopDriver() = default;
  // Processes the front end's events for at most `max_wait`, returning
  // earlier when wake() was called (also when it was called just before).
  virtual void wait(clock::Duration max_wait) = 0;
  // From any thread.
  virtual void wake() = 0;
};

// The UI thread's loop: runs posted tasks and timers, one at a time, on the
// thread that calls run(). Timers are periodic like window timers and run on
// the process clock, so BURNBOX_TIME_SCALE shortens them. post() may be called
// from any thread; everything else from the UI thread.
class EventLoop {
 public:
  using Task = std::function<void()>;

  void post(Task task);

  // Starts or restarts timer `id` with a period of `ms` protocol milliseconds.
  void set_timer(uint64_t id, uint32_t ms, Task on_tick);
  void kill_timer(uint64_t id);
  bool timer_running(uint64_t id) const;

  // Runs until quit() and returns its code.
  int run();
  // Runs until `done` holds or `limit_ms` of protocol time passed; true when
  // `done` held. For tests and for modal waits of the controllers.
  bool run_until(const std::function<bool()>& done, uint32_t limit_ms);
  // Runs until `done` holds or quit() is called, with no time limit.
  void run_while_not(const std::function<bool()>& done);
  void quit(int code);
  bool quitting() const;

  // Installed before the loop runs and kept until it no longer runs; null
  // goes back to the loop's own waiting.
  void set_driver(LoopDriver* driver);
  // The front end that shows the windows run on this loop; null when none
  // (headless).
  void set_presenter(Presenter* presenter) { presenter_ = presenter; }
  Presenter* presenter() const { return presenter_; }

 private:
  struct Timer {
    uint32_t period_ms = 0;
    clock::TimePoint due;
    Task on_tick;
  };

  // Runs what is due now, or waits up to `max_wait` for something to do.
  void run_once(clock::Duration max_wait);
  void wake_all();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::map<uint64_t, Timer> timers_;
  std::optional<int> quit_code_;
  std::atomic<LoopDriver*> driver_{nullptr};
  Presenter* presenter_ = nullptr;
};

}  // namespace burnbox::ui
