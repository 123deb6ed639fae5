#include "base/discard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/trace.h"

namespace burnbox {
namespace {

template <typename T>
concept Discardable = requires(T value) {
  discard(value, "");
};

// A value that only looks like a status (a register byte, a count) cannot be
// dropped as one by mistake.
static_assert(Discardable<Status> && Discardable<bool>);
static_assert(!Discardable<uint8_t> && !Discardable<uint32_t> && !Discardable<size_t>);

TEST(Discard, ADroppedFailureLeavesItsReasonInTheTraceAndASuccessNothing) {
  trace_capture_begin();
  discard(kOk, "never traced");
  discard(true, "never traced");
  discard(kStatusNotReady, "the camera restarts anyway");
  discard(false, "the read-back decides");
  const std::string traced = trace_capture_end();
  EXPECT_EQ(traced,
            "ignored status 0x80070015: the camera restarts anyway\n"
            "ignored failure: the read-back decides\n");
}

}  // namespace
}  // namespace burnbox
