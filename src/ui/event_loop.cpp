/*
 * Runs one piece of work per pass on the UI thread: run_once() takes the oldest posted task, else
 * the earliest due timer, else waits. run(), run_until() and run_while_not() differ in when they
 * stop calling it, and the waiting ones can nest inside a running task. mutex_ guards tasks,
 * timers and the quit code. It is released before a callback runs, since callbacks post, set
 * timers and quit through the same non-recursive mutex.
 */
#include "ui/event_loop.h"

#include <algorithm>

namespace burnbox::ui {

void EventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_all();
}

void EventLoop::set_timer(uint64_t id, uint32_t ms, Task on_tick) {
  std::lock_guard lock(mutex_);
  Timer& timer = timers_[id];
  timer.period_ms = ms;
  timer.due = clock::now() + clock::scaled_ms(ms);
  timer.on_tick = std::move(on_tick);
  if (LoopDriver* driver = driver_.load()) driver->wake();
  wake_.notify_all();
}

void EventLoop::kill_timer(uint64_t id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool EventLoop::timer_running(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return timers_.count(id) != 0;
}

void EventLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    quit_code_ = code;
  }
  wake_all();
}

void EventLoop::wake_all() {
  wake_.notify_all();
  if (LoopDriver* driver = driver_.load()) driver->wake();
}

void EventLoop::set_driver(LoopDriver* driver) { driver_.store(driver); }

bool EventLoop::quitting() const {
  std::lock_guard lock(mutex_);
  return quit_code_.has_value();
}

void EventLoop::run_once(clock::Duration max_wait) {
  std::unique_lock lock(mutex_);
  if (!tasks_.empty()) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    return;
  }
  clock::TimePoint now = clock::now();
  auto due = std::min_element(timers_.begin(), timers_.end(),
                              [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
  if (due != timers_.end() && due->second.due <= now) {
    // Counted from now and not from the missed due time, so late ticks are not made up: at scale 1
    // a 100 ms timer due at 1000 but run at 1250 is next due at 1350.
    due->second.due = now + clock::scaled_ms(due->second.period_ms);
    // A copy, because the tick may kill or restart its own timer while it runs.
    Task tick = due->second.on_tick;
    lock.unlock();
    tick();
    return;
  }
  clock::TimePoint wake_at = now + max_wait;
  if (due != timers_.end()) wake_at = std::min(wake_at, due->second.due);
  if (LoopDriver* driver = driver_.load()) {
    // A quit that comes after the unlock still ends the wait, because the driver honours a wake()
    // called just before wait().
    if (!tasks_.empty() || quit_code_.has_value()) return;
    lock.unlock();
    driver->wait(wake_at - now);
    return;
  }
  wake_.wait_until(lock, wake_at, [&] { return !tasks_.empty() || quit_code_.has_value(); });
}

int EventLoop::run() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (quit_code_) {
        int code = *quit_code_;
        // Taken out so that the loop can run again; the nested loops leave the code in place,
        // which lets it reach the outer run().
        quit_code_.reset();
        return code;
      }
    }
    run_once(std::chrono::milliseconds(100));
  }
}

bool EventLoop::run_until(const std::function<bool()>& done, uint32_t limit_ms) {
  clock::TimePoint end = clock::now() + clock::scaled_ms(limit_ms);
  while (!done()) {
    if (quitting()) return done();
    clock::TimePoint now = clock::now();
    if (now >= end) return false;
    run_once(std::min<clock::Duration>(end - now, std::chrono::milliseconds(20)));
  }
  return true;
}

void EventLoop::run_while_not(const std::function<bool()>& done) {
  while (!done() && !quitting()) run_once(std::chrono::milliseconds(20));
}

}  // namespace burnbox::ui
