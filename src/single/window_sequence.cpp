#include "single/window_sequence.h"

#include "single/dialog_ids.h"

namespace burnbox::single {

void WindowSequence::attach(ui::Window& window, std::weak_ptr<bool> alive) {
  window_ = &window;
  alive_ = std::move(alive);
}

// A specified pause of the window runs on a timer, so that the window keeps
// repainting and answering while it lasts.
void WindowSequence::after_pause(uint32_t ms, Step then) {
  running_ = true;
  pause_then_ = std::move(then);
  window_->set_timer(timers::kPause, ms);
}

// Device work runs on a worker; what it hands back runs on the window's
// thread once it is over. One worker at a time: a sequence waits for each.
void WindowSequence::after_work(std::function<Step()> work) {
  running_ = true;
  join();  // it has handed back already
  worker_ = std::thread([this, work = std::move(work), alive = alive_] {
    Step then = work();
    window_->post([this, alive, then = std::move(then)] {
      if (alive.lock()) run_step(then);
    });
  });
}

void WindowSequence::on_pause_timer() {
  window_->kill_timer(timers::kPause);
  Step then = std::move(pause_then_);
  pause_then_ = nullptr;
  if (then) run_step(then);
}

void WindowSequence::join() {
  if (worker_.joinable()) worker_.join();
}

void WindowSequence::run_step(const Step& step) {
  running_ = false;
  if (ended_()) return;
  step();
  if (!running_) replay_deferred();
}

// What waits runs as it would have behind a window that waited.
bool WindowSequence::defer(Step action) {
  if (!running_) return false;
  deferred_.push_back(std::move(action));
  return true;
}

void WindowSequence::replay_deferred() {
  while (!running_ && !ended_() && !deferred_.empty()) {
    Step action = std::move(deferred_.front());
    deferred_.pop_front();
    action();
  }
}

bool WindowSequence::defer_timer(uint32_t timer_id) {
  if (!running_) return false;
  switch (timer_id) {
    case timers::kTitle:
    case timers::kProgress:
    case timers::kPause:
      return false;
    case timers::kFlashInfoWait:
      return true;  // it polls again on its next tick
    default:
      window_->kill_timer(timer_id);
      return defer([this, timer_id] { on_timer_(timer_id); });
  }
}

}  // namespace burnbox::single
