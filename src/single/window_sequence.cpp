#include "single/single_window.h"

namespace burnbox::single {

// A specified pause of the window runs on a timer, so that the window keeps
// repainting and answering while it lasts.
void SingleWindow::after_pause(uint32_t ms, Step then) {
  in_sequence_ = true;
  pause_then_ = std::move(then);
  window_->set_timer(timers::kPause, ms);
}

// Device work runs on a worker; what it hands back runs on the window's
// thread once it is over. One worker at a time: a sequence waits for each.
void SingleWindow::after_work(std::function<Step()> work) {
  in_sequence_ = true;
  if (sequence_worker_.joinable()) sequence_worker_.join();  // it has handed back already
  sequence_worker_ = std::thread([this, work = std::move(work), alive = std::weak_ptr<bool>(alive_)] {
    Step then = work();
    window_->post([this, alive, then = std::move(then)] {
      if (alive.lock()) run_step(then);
    });
  });
}

void SingleWindow::on_pause_timer() {
  window_->kill_timer(timers::kPause);
  Step then = std::move(pause_then_);
  pause_then_ = nullptr;
  if (then) run_step(then);
}

void SingleWindow::run_step(const Step& step) {
  in_sequence_ = false;
  if (ended_) return;
  step();
  if (!in_sequence_) replay_deferred();
}

// What the operator, the devices and the window's own timers ask for while
// a sequence runs waits for its end and then runs in the order it came, as
// it would have behind a window that waited.
bool SingleWindow::deferred(Step action) {
  if (!in_sequence_) return false;
  deferred_.push_back(std::move(action));
  return true;
}

void SingleWindow::replay_deferred() {
  while (!in_sequence_ && !ended_ && !deferred_.empty()) {
    Step action = std::move(deferred_.front());
    deferred_.pop_front();
    action();
  }
}

bool SingleWindow::defer_timer(uint32_t timer_id) {
  if (!in_sequence_) return false;
  switch (timer_id) {
    case timers::kTitle:
    case timers::kProgress:
    case timers::kPause:
      return false;
    case timers::kFlashInfoWait:
      return true;  // it polls again on its next tick
    default:
      window_->kill_timer(timer_id);
      return deferred([this, timer_id] { on_timer(*window_, timer_id); });
  }
}

}  // namespace burnbox::single
