#include "multi/bus_worker.h"

namespace burnbox::multi {

void BusWorker::run(std::function<void()> work, std::function<void()> then) {
  queue_.emplace_back(std::move(work), std::move(then));
  if (!busy_.load()) next();
}

void BusWorker::next() {
  // The previous worker has posted its end: it has nothing left to do.
  if (worker_.joinable()) worker_.join();
  if (queue_.empty()) {
    busy_ = false;
    return;
  }
  busy_ = true;
  auto [work, then] = std::move(queue_.front());
  queue_.pop_front();
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  worker_ = std::thread([this, alive, work = std::move(work), then = std::move(then)] {
    work();
    view_->post([this, alive, then] {
      if (!*alive) return;
      then();
      next();
    });
  });
}

void BusWorker::join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace burnbox::multi
