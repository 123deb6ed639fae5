#pragma once

#include <cstdint>

#include "base/clock.h"
#include "sim/device_time.h"

namespace burnbox::sim {

// The time a simulated camera lives by, in device microseconds. It advances
// by the device time its transfers spend and by the host's idle time between
// them (scaled back from the process clock), so a flash that the host polls
// clears its busy bit after the datasheet time, and one the host waits for
// without polling has finished too. A manual clock (tests) advances only by
// what is spent.
class DeviceClock {
 public:
  explicit DeviceClock(bool follows_host = true);

  uint64_t now_us();
  void spend(Micros t);
  // Device time spent so far, idle time not counted.
  uint64_t spent_us() const { return spent_total_us_; }
  void advance_to(uint64_t device_us);

 private:
  bool follows_host_;
  uint64_t device_us_ = 0;
  uint64_t spent_since_sync_us_ = 0;
  uint64_t spent_total_us_ = 0;
  clock::TimePoint last_sync_;
};

}  // namespace burnbox::sim
