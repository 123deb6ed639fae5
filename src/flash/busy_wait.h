#pragma once

#include <cstdint>

#include "base/clock.h"

namespace burnbox::flash {

// The bound of a busy poll: a camera whose busy bit never clears must end in
// a failure result, not hang the tool. The poll gives up only when it has
// seen the bit set at least `min_polls` times AND for at least `min_ms` of
// protocol time, so that a slow bus cannot cut a legitimate wait short and a
// scaled clock cannot either.
struct BusyBound {
  uint32_t min_polls;
  uint32_t min_ms;
};

// Controller SPI master: shifting one byte takes microseconds.
constexpr BusyBound kSpiByteBound{.min_polls = 200, .min_ms = 200};
// Write-in-progress of the flash after a page program or a status register
// write (milliseconds on every listed part).
constexpr BusyBound kWriteInProgressBound{.min_polls = 100, .min_ms = 3000};
// Auxiliary SPI engine command, including its own status polling.
constexpr BusyBound kAuxCommandBound{.min_polls = 100, .min_ms = 3000};

class BusyPoll {
 public:
  explicit BusyPoll(BusyBound bound) : bound_(bound), start_(clock::now()) {}

  // Called after each poll that still saw the bit set; false once the bound
  // is spent.
  bool again() {
    ++polls_;
    return polls_ < bound_.min_polls || clock::protocol_ms_since(start_) < bound_.min_ms;
  }

 private:
  BusyBound bound_;
  clock::TimePoint start_;
  uint32_t polls_ = 0;
};

}  // namespace burnbox::flash
