#include "single/download_walk.h"

#include <gtest/gtest.h>

namespace burnbox::single {
namespace {

std::vector<HubPort> three_ports() { return {{"hub", 1}, {"hub", 2}, {"hub", 3}}; }

// Each camera once, in order; a retry burns the same camera again, and a
// camera left out marks the walk as not passed.
TEST(DownloadWalkOrder, EachCameraOnceRetriesStayAndLeftOutCounts) {
  DownloadWalk walk;
  walk.start(three_ports());
  ASSERT_EQ(walk.next(), 0u);
  walk.set_current(0);
  walk.current_done(false);
  walk.retry_current();
  EXPECT_EQ(walk.next(), 0u);
  walk.current_done(true);
  ASSERT_EQ(walk.next(), 1u);
  walk.leave_out(1, "no device set fits chip 0x80");
  EXPECT_TRUE(walk.left_out());
  ASSERT_EQ(walk.next(), 2u);
  EXPECT_TRUE(walk.is_last(2));
  walk.set_current(2);
  EXPECT_FALSE(walk.take_end());
  walk.current_done(false);
  EXPECT_FALSE(walk.walking());
  EXPECT_EQ(walk.summary(), "1 of 3 burned, port 2 left out: no device set fits chip 0x80, port 3 failed");
  EXPECT_TRUE(walk.take_end());
  EXPECT_FALSE(walk.take_end()) << "the summary is due once";
  walk.start(three_ports());
  EXPECT_FALSE(walk.left_out());
  EXPECT_FALSE(walk.current().has_value());
}

// Ports on several hubs need their hub to tell them apart; the reason the
// selection gave for a camera follows it by its hub port.
TEST(DownloadWalkOrder, SummaryNamesHubsOnlyWhenSeveralAndKeepsTheSelectionsReason) {
  DownloadWalk walk;
  walk.start({{"hubA", 1}, {"hubB", 1}});
  walk.note_unmatched({"hubB", 1}, "no device set fits chip 0x80");
  EXPECT_FALSE(walk.unmatched_reason(0).has_value());
  EXPECT_EQ(walk.unmatched_reason(1).value_or(""), "no device set fits chip 0x80");
  walk.set_current(0);
  walk.current_done(true);
  walk.leave_out(1, *walk.unmatched_reason(1));
  EXPECT_EQ(walk.summary(), "1 of 2 burned, hub hubB port 1 left out: no device set fits chip 0x80");
}

TEST(DownloadWalkOrder, AMissingCameraIsWaitedForAWhileOnly) {
  DownloadWalk walk;
  walk.start(three_ports());
  int waits = 0;
  while (walk.may_wait_for_missing()) ++waits;
  EXPECT_GT(waits, 0);
  walk.found_next();
  EXPECT_TRUE(walk.may_wait_for_missing());
}

}  // namespace
}  // namespace burnbox::single
