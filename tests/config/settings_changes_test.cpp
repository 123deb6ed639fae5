#include "config/settings_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/settings_access.h"
#include "platform/profile.h"
#include "rules/crash_harness.h"
#include "support/test_env.h"

namespace burnbox::config {
namespace {

using burnbox::testing::CrashRun;
using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;

class SettingsChangesTest : public EnvTest {
 protected:
  std::filesystem::path file() const { return env.home() / "setting.ini"; }
  std::string contents() const { return TestEnv::read_file(file()); }
  static SettingsChanges batch() {
    SettingsChanges changes;
    changes.set_text(keys::BIN, "new.bin");
    changes.set_flag(keys::AutoDL, true);
    changes.erase_section(kDeviceSection);
    changes.set_device(device_keys::VID, 1, "1234");
    changes.set_int(keys::DeviceSetCount, 1);
    return changes;
  }
};

TEST_F(SettingsChangesTest, AllChangesLandTogetherAndOtherKeysStay) {
  env.write_file("home/setting.ini", "[SETTING]\r\nBin=old.bin\r\nWriteLog=1\r\n[DEVICE]\r\nVID_2=5678\r\n");
  ASSERT_TRUE(batch().apply(file()));
  EXPECT_EQ(contents(),
            "[SETTING]\r\nBin=new.bin\r\nWriteLog=1\r\nAutoDL=1\r\nDeviceSetCount=1\r\n\r\n[DEVICE]\r\nVID_1=1234\r\n");
}

// A file joined from one saved without and one saved with a byte order mark:
// the mark sits in the middle, so "[SETTING]" after it is no section. Erasing
// [DEVICE] brings that line to the top, where a mark belongs to the file; the
// line must keep reading as it did, or the batch's [SETTING] keys land in a
// second copy behind a live, empty one and are never read.
TEST_F(SettingsChangesTest, ErasingTheFirstSectionKeepsAMarkedLineBehindItAsItRead) {
  env.write_file("home/setting.ini", "[DEVICE]\r\nVID_2=5678\r\n\xEF\xBB\xBF[SETTING]\r\n[STRING]\r\niSBurn=1\r\n");
  ASSERT_TRUE(batch().apply(file()));
  EXPECT_EQ(read_text(file(), keys::BIN), "new.bin") << contents();
  EXPECT_EQ(read_int(file(), keys::AutoDL), 1);
  EXPECT_EQ(read_int(file(), keys::DeviceSetCount), 1);
  EXPECT_EQ(read_device_text(file(), device_keys::VID, 1, "", 20), "1234");
  EXPECT_EQ(platform::get_private_profile_int(file(), "STRING", "iSBurn", 0), 1);
}

TEST_F(SettingsChangesTest, OneUnwritableValueWritesNothing) {
  env.write_file("home/setting.ini", "[SETTING]\r\nBin=old.bin\r\n");
  SettingsChanges changes = batch();
  changes.set_text(keys::iMFile, "two\nlines");
  EXPECT_FALSE(changes.apply(file()));
  EXPECT_EQ(contents(), "[SETTING]\r\nBin=old.bin\r\n");
  EXPECT_FALSE(batch().apply(env.home()));  // a folder, as when no settings file was found
}

TEST_F(SettingsChangesTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile) {
  const std::string old_contents = "[SETTING]\r\nBin=old.bin\r\n";
  env.write_file("home/setting.ini", old_contents);
  batch().apply(file());
  const std::string new_contents = contents();
  int killed = 0;
  for (int boundary = 1; boundary < 100000; ++boundary) {
    env.write_file("home/setting.ini", old_contents);
    CrashRun run = burnbox::testing::run_and_kill_at(boundary, [this] { batch().apply(file()); });
    if (run == CrashRun::NotTraceable) GTEST_SKIP() << "processes cannot be traced here";
    std::string now = contents();
    EXPECT_TRUE(now == old_contents || now == new_contents) << "killed at boundary " << boundary << ": " << now;
    if (run == CrashRun::Finished) break;
    ++killed;
  }
  EXPECT_GT(killed, 10);
}

}  // namespace
}  // namespace burnbox::config
