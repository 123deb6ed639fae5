/*
 * Checks how a port's state and progress become row texts and a final verdict, and how the port
 * memory assigns hubs' ports to rows. The last test sends that memory through the store into a
 * second object.
 */
#include <gtest/gtest.h>

#include "multi/port_memory.h"
#include "multi/port_state.h"
#include "support/test_env.h"

namespace burnbox::multi {
namespace {

TEST(PortRows, CellsFollowTheStateAndProgress) {
  EXPECT_EQ(progress_text(0), "0%");
  EXPECT_EQ(progress_text(50), "50%||||||||");
  EXPECT_EQ(progress_text(100), "100%|||||||||||||||");
  EXPECT_EQ(stat_text(19), "--");
  EXPECT_EQ(stat_text(kPortError), " O");
  EXPECT_EQ(status_text(kPortEmpty), std::nullopt);
  EXPECT_EQ(status_text(kPortWriting), "Running");
  EXPECT_EQ(status_text(kPortVerifyEqual), "");
  for (uint8_t passing : {kPortComplete, kPortPreviewFinished, kPortVerifyEqual, kPortPassed}) {
    EXPECT_EQ(final_state(passing), kPortPassed);
  }
  // kPortReady is among the failing states: a port that never got past ready has not been burned.
  for (uint8_t failing : {kPortError, kPortPreviewFailed, kPortVerifyDiffers, kPortReady, kPortFailed}) {
    EXPECT_EQ(final_state(failing), kPortFailed);
  }
}

TEST(PortMemoryTest, PortsAreMatchedExactlyAndANinthIsRefused) {
  PortMemory memory;
  EXPECT_TRUE(memory.remember_port("hubA", 1, 0));
  // Refused although row 1 is free, since the same hub and port already own row 0.
  EXPECT_FALSE(memory.remember_port("hubA", 1, 1));
  EXPECT_TRUE(memory.remember_port("hubA", 2, 1));
  // Hub names are compared with their case, so "HUBA" port 1 is a different port from "hubA" port
  // 1.
  EXPECT_TRUE(memory.remember_port("HUBA", 1, 2));
  EXPECT_EQ(memory.find_remembered_port("hubA", 2), 1);
  EXPECT_EQ(memory.find_remembered_port("huba", 1), -1);
  for (int i = 3; i < kPortCount; ++i) EXPECT_TRUE(memory.remember_port("hubB", i, i));
  EXPECT_FALSE(memory.remember_port("hubC", 9, kPortCount));
  EXPECT_EQ(memory.learned_count(), kPortCount);
  memory.clear();
  EXPECT_EQ(memory.learned_count(), 0);
  EXPECT_EQ(memory.find_remembered_port("hubA", 1), -1);
}

class PortMemorySaveTest : public burnbox::testing::EnvTest {};

TEST_F(PortMemorySaveTest, SavedPortsComeBackInTheirRows) {
  platform::PortMemoryStore store;
  PortMemory memory;
  EXPECT_FALSE(memory.load(store));
  // Port 3 goes before port 1, so a store that sorted by number would swap the rows.
  memory.remember_port("1-1", 3, 0);
  memory.remember_port("1-1", 1, 1);
  ASSERT_TRUE(memory.save(store));
  PortMemory loaded;
  ASSERT_TRUE(loaded.load(store));
  EXPECT_EQ(loaded.find_remembered_port("1-1", 3), 0);
  EXPECT_EQ(loaded.find_remembered_port("1-1", 1), 1);
  EXPECT_EQ(store.saved_count(), 2u);
}

}  // namespace
}  // namespace burnbox::multi
