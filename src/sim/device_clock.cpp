#include "sim/device_clock.h"

#include <algorithm>
#include <chrono>

namespace burnbox::sim {
namespace {

// One idle gap counts for at most this much device time; with no waiting at
// all (scale 0) every gap counts this much.
constexpr uint64_t kLongestIdleUs = 60'000'000;

}  // namespace

DeviceClock::DeviceClock(bool follows_host) : follows_host_(follows_host), last_sync_(clock::now()) {}

uint64_t DeviceClock::now_us() {
  if (!follows_host_) return device_us_;
  clock::TimePoint real = clock::now();
  double gap_us = std::chrono::duration<double, std::micro>(real - last_sync_).count();
  last_sync_ = real;
  // The host slept through the device time it already paid for; only the
  // rest of the gap is idle time.
  double scale = clock::time_scale();
  double paid_us = static_cast<double>(spent_since_sync_us_) * scale;
  spent_since_sync_us_ = 0;
  double idle_real_us = std::max(0.0, gap_us - paid_us);
  uint64_t idle = kLongestIdleUs;
  if (scale > 0.0) idle = std::min<uint64_t>(kLongestIdleUs, static_cast<uint64_t>(idle_real_us / scale));
  device_us_ += idle;
  return device_us_;
}

void DeviceClock::spend(Micros t) {
  if (t.count() <= 0) return;
  device_us_ += static_cast<uint64_t>(t.count());
  spent_since_sync_us_ += static_cast<uint64_t>(t.count());
  spent_total_us_ += static_cast<uint64_t>(t.count());
}

void DeviceClock::advance_to(uint64_t device_us) {
  if (device_us > device_us_) spend(Micros(device_us - device_us_));
}

}  // namespace burnbox::sim
