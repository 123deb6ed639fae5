/*
 * Proves that a group of settings writes becomes visible as a whole or not at all. Writes go to
 * the path the transaction hands out, and only commit brings them to the real file. The last test
 * repeats one save, killing it at a later point each time, and accepts only the complete old or
 * complete new contents.
 */
#include "config/settings_transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings_access.h"
#include "rules/crash_harness.h"
#include "support/test_env.h"

namespace burnbox::config {
namespace {

using burnbox::testing::CrashRun;
using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;

class SettingsTransactionTest : public EnvTest {
 protected:
  std::filesystem::path file() const { return env.home() / "setting.ini"; }
  std::string contents() const { return TestEnv::read_file(file()); }
  void save_batch() const {
    // The writes must use batch.path(). Writing to file() would change the real file at once,
    // outside the transaction.
    SettingsTransaction batch(file());
    write_text(batch.path(), keys::BIN, "new.bin");
    write_flag(batch.path(), keys::AutoDL, true);
    write_int(batch.path(), keys::DeviceSetCount, 2);
    batch.commit();
  }
};

TEST_F(SettingsTransactionTest, WritesReachTheFileOnlyWithTheCommit) {
  env.write_file("home/setting.ini", "[SETTING]\r\nBin=old.bin\r\nWriteLog=1\r\n");
  {
    SettingsTransaction dropped(file());
    ASSERT_TRUE(dropped.ready());
    // The scope ends without a commit, so the destructor has to discard this write.
    write_text(dropped.path(), keys::BIN, "dropped.bin");
  }
  EXPECT_EQ(read_text(file(), keys::BIN), "old.bin");
  save_batch();
  EXPECT_EQ(read_text(file(), keys::BIN), "new.bin");
  EXPECT_EQ(read_int(file(), keys::AutoDL), 1);
  // The batch never sets WriteLog. Its survival shows that a commit keeps keys it did not touch.
  EXPECT_EQ(read_int(file(), keys::WriteLog), 1);
}

TEST_F(SettingsTransactionTest, AFolderInsteadOfAFileIsRefused) {
  SettingsTransaction batch(env.home());
  EXPECT_FALSE(batch.ready());
  EXPECT_FALSE(batch.commit());
}

TEST_F(SettingsTransactionTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile) {
  const std::string old_contents = "[SETTING]\r\nBin=old.bin\r\n";
  env.write_file("home/setting.ini", old_contents);
  save_batch();
  const std::string new_contents = contents();
  int killed = 0;
  for (int boundary = 1; boundary < 100000; ++boundary) {
    // An earlier run may already have put the new file in place, so each one starts again from the
    // old contents.
    env.write_file("home/setting.ini", old_contents);
    CrashRun run = burnbox::testing::run_and_kill_at(boundary, [this] { save_batch(); });
    if (run == CrashRun::NotTraceable) GTEST_SKIP() << "processes cannot be traced here";
    std::string now = contents();
    EXPECT_TRUE(now == old_contents || now == new_contents) << "killed at boundary " << boundary << ": " << now;
    if (run == CrashRun::Finished) break;
    ++killed;
  }
  // Without a minimum number of kills, the test would also pass if the save finished before the
  // first boundary.
  EXPECT_GT(killed, 10);
}

}  // namespace
}  // namespace burnbox::config
