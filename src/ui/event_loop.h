#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/clock.h"

namespace burnbox::ui {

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

 private:
  struct Timer {
    uint32_t period_ms = 0;
    clock::TimePoint due;
    Task on_tick;
  };

  // Runs what is due now, or waits up to `max_wait` for something to do.
  void run_once(clock::Duration max_wait);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::map<uint64_t, Timer> timers_;
  std::optional<int> quit_code_;
};

}  // namespace burnbox::ui
