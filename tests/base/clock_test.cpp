/*
 * Checks how the time scale shortens waits and that use_real_time() switches the scaling off.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace burnbox {
namespace {

TEST(ProcessClock, ScalesEveryWait) {
  clock::set_time_scale(0.5);
  EXPECT_EQ(clock::scaled_ms(1000), std::chrono::milliseconds(500));
  clock::set_time_scale(0.0);
  EXPECT_EQ(clock::scaled_ms(1000).count(), 0);
  clock::set_time_scale(0.001);
  EXPECT_EQ(clock::scaled(std::chrono::seconds(3)), std::chrono::milliseconds(3));
}

// Has to stay last: nothing here undoes use_real_time(), so in the same process later scaling
// checks would see a scale of 1.
TEST(ProcessClock, RealCamerasIgnoreTheScale) {
  clock::set_time_scale(0.001);
  clock::use_real_time();
  EXPECT_EQ(clock::time_scale(), 1.0);
  clock::set_time_scale(0.001);
  EXPECT_EQ(clock::scaled_ms(20), std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace burnbox
