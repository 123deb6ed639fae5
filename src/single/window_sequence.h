#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "ui/window.h"

namespace burnbox::single {

// The single-camera window's sequences of specified pauses and device work.
// A pause runs on a timer of the window and device work on a worker, so the
// window's thread never waits; what comes meanwhile (the operator's commands,
// device changes, the window's own timers) waits for the sequence's end and
// then runs in the order it came.
class WindowSequence {
 public:
  using Step = std::function<void()>;
  // `ended`: the window has ended and runs nothing more. `on_timer`: a timer
  // of the window that waited for the sequence's end.
  WindowSequence(std::function<bool()> ended, std::function<void(uint32_t)> on_timer)
      : ended_(std::move(ended)), on_timer_(std::move(on_timer)) {}
  ~WindowSequence() { join(); }
  WindowSequence(const WindowSequence&) = delete;
  WindowSequence& operator=(const WindowSequence&) = delete;

  // The window the sequence runs on; `alive` expires with its owner.
  void attach(ui::Window& window, std::weak_ptr<bool> alive);

  void after_pause(uint32_t ms, Step then);
  // `work` runs on a worker; the step it returns runs on the window's thread.
  void after_work(std::function<Step()> work);
  void on_pause_timer();
  // True when `action` waits for the running sequence's end.
  bool defer(Step action);
  // True when the timer's tick is not to be handled now.
  bool defer_timer(uint32_t timer_id);
  void join();

 private:
  void run_step(const Step& step);
  void replay_deferred();

  std::function<bool()> ended_;
  std::function<void(uint32_t)> on_timer_;
  ui::Window* window_ = nullptr;
  std::weak_ptr<bool> alive_;
  bool running_ = false;
  Step pause_then_;
  std::deque<Step> deferred_;
  std::thread worker_;
};

}  // namespace burnbox::single
