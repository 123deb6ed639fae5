#include "multi/device_changes.h"

#include "device/windows_device_view.h"
#include "multi/port_state.h"

namespace burnbox::multi {

namespace {

constexpr uint32_t kLearnDelayMs = 400;
constexpr uint32_t kReadyDelayMs = 500;

}  // namespace

void DeviceChanges::on_device_change(const device::DeviceEvent& event, bool during_batch) {
  during_batch = during_batch || window_.batch_running();
  if (during_batch && event.kind == device::DeviceEvent::Kind::kRemoval)
    window_.camera_left_during_batch(device::windows_device_path(event.function));
  if (during_batch) return;
  pending_.push_back(event.kind == device::DeviceEvent::Kind::kArrival);
  if (!running_) next();
}

void DeviceChanges::next() {
  while (!pending_.empty()) {
    mode_met_ = mode_.load();
    if (mode_met_ == kModeLearning || mode_met_ == kModeReady) {
      running_ = true;
      after_ms(mode_met_ == kModeLearning ? kLearnDelayMs : kReadyDelayMs, [this] { waited(); });
      return;
    }
    const bool arrival = pending_.front();
    pending_.pop_front();
    if (mode_met_ == kModeFinished) {
      after_batch(arrival);
      window_.show_log();
    }
    // Burning: nothing changes.
  }
  running_ = false;
}

// One wait at a time: the settling of a device change.
void DeviceChanges::after_ms(uint32_t ms, std::function<void()> task) {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  ui::EventLoop& loop = view_->loop();
  const uint64_t key = wait_timer_key();
  loop.set_timer(key, ms, [alive, &loop, key, task = std::move(task)] {
    loop.kill_timer(key);
    if (*alive) task();
  });
}

uint64_t DeviceChanges::wait_timer_key() const {
  // Outside the keys of window timers (window serial << 32 | timer id).
  return (uint64_t{1} << 63) | (reinterpret_cast<uintptr_t>(this) >> 3);
}

void DeviceChanges::cancel_wait() { view_->loop().kill_timer(wait_timer_key()); }

void DeviceChanges::waited() {
  const bool arrival = pending_.front();
  pending_.pop_front();
  if (mode_met_ == kModeLearning) return learn_ports(arrival);  // goes on when the learner is done
  if (window_.batch_running()) return next();                   // a burn started while it settled
  auto marks = std::make_shared<std::array<bool, kPortCount>>();
  bus_.run([this, marks] { *marks = scan_.present_marks(); },
           [this, marks, arrival] {
             // A batch that started while the cameras were counted owns its
             // rows: the change is not shown on them.
             if (window_.batch_running()) return next();
             window_.changed_before_batch(arrival, *marks);
             next();
           });
}

// The learner counts the cameras and opens each to read its port on a
// thread of its own; the window remembers the ports in the order they come.
void DeviceChanges::learn_ports(bool arrival) {
  if (learner_.joinable()) learner_.join();
  learner_ = std::thread([this, arrival] {
    const uint32_t count = scan_.learn_places(
        arrival, [this] { return window_.batch_stopping(); },
        [this](const camera::CameraIdentity& identity) {
          window_.on_ui([this, identity] { window_.port_met(identity); });
        });
    window_.on_ui([this, arrival, count] {
      window_.learning_ended(arrival, count);
      next();
    });
  });
}

void DeviceChanges::after_batch(bool arrival) {
  if (arrival) return window_.arrived_after_batch();
  struct Still {
    uint32_t count = 0;
    std::array<bool, kPortCount> rows{};
  };
  auto still = std::make_shared<Still>();
  bus_.run(
      [this, still] {
        still->count = scan_.count_cameras();
        still->rows = scan_.listed_rows();
      },
      [this, still] { window_.left_after_batch(still->count, still->rows); });
}

void DeviceChanges::join() {
  if (learner_.joinable()) learner_.join();
}

}  // namespace burnbox::multi
