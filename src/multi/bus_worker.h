#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "ui/window.h"

namespace burnbox::multi {

// The multi-camera window's worker for its cameras: counting, opening and
// reading them takes seconds, so each piece of work runs here, one at a time
// in the order asked, and its `then` runs on the window thread after it.
class BusWorker {
 public:
  // `alive` turns false when the window goes; a `then` posted later is dropped.
  explicit BusWorker(std::shared_ptr<std::atomic<bool>> alive) : alive_(std::move(alive)) {}

  void attach(ui::Window& view) { view_ = &view; }
  // Window thread.
  void run(std::function<void()> work, std::function<void()> then);
  // True while a piece of work runs or waits; any thread.
  bool busy() const { return busy_.load(); }
  // Joins the piece that runs; the window stops posting first.
  void join();

 private:
  void next();

  std::shared_ptr<std::atomic<bool>> alive_;
  ui::Window* view_ = nullptr;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> queue_;
  std::atomic<bool> busy_{false};
  std::thread worker_;
};

}  // namespace burnbox::multi
