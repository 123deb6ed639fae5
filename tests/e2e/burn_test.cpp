/*
 * Each test plugs simulated cameras, puts an image and usually settings into the station's home,
 * runs burnbox and judges it by exit code, output, files left behind and the identity that
 * shown(port) reports. Most runs go to their end inside burnbox(); two are started in the
 * background, because a camera or a signal has to arrive while the program is up. Faults are set
 * on a port after its camera is plugged and before the run starts.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "e2e/station.h"

// The main job end to end: burnbox programs cameras of a bench unattended,
// and what a calling script and the line see afterwards.
namespace burnbox::e2e {
namespace {

// A station that writes the serial number from its rule file.
class SerialStation : public Station {
 protected:
  // The extra text lands between BIN and [STRING], so it can only add [SETTING] keys and must end
  // with its own newline, as "DownloadAll=1\n" does.
  void serial_station(const std::string& extra = "") {
    settings("[SETTING]\nBIN=cam.bin\n" + extra + "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
    rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  }
};

using Burn = SerialStation;

TEST_F(Burn, GoodBurnPassesAndTheCameraComesBackWithTheImagesIdsAndItsSerial) {
  plug(1, "k");
  sample_image("cam.bin");
  serial_station();
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = pass");
  const std::string log = home_file("CmdModeLog.log");
  EXPECT_TRUE(contains(log, "] Download Progress end.\r\n")) << log;
  EXPECT_TRUE(contains(log, "]Download (Change iS) complete.\r\n")) << log;
  EXPECT_TRUE(contains(log, "] Download complete.\r\n")) << log;
  EXPECT_TRUE(contains(shown(1), "1b40:c123 bcdDevice 0102 \"Burnbox Test\" \"Test Camera\" \"LINE-0007\""))
      << shown(1);
  // The rule file holds the next serial to give, not the last one given: after one good burn
  // LINE-0007 has become LINE-0008.
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0008\r\n");
}

TEST_F(Burn, SilentBurnWritesNoResultFiles) {
  plug(1, "i");
  sample_image("cam.bin");
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 0) << output;
  EXPECT_FALSE(home_has("Result.txt"));
  EXPECT_FALSE(home_has("CmdModeLog.log"));
  EXPECT_TRUE(contains(shown(1), "1b40:c123 bcdDevice 0102")) << shown(1);
}

TEST_F(Burn, DownloadAllGivesConsecutiveCamerasConsecutiveSerials) {
  plug(1, "k");
  plug(2, "i");
  sample_image("cam.bin");
  serial_station("DownloadAll=1\n");
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0007\"")) << shown(1);
  EXPECT_TRUE(contains(shown(2), "\"LINE-0008\"")) << shown(2);
  // Two cameras took 0007 and 0008, so the file must have moved on twice, to 0009.
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0009\r\n");
  EXPECT_EQ(count(home_file("CmdModeLog.log"), "] Download complete."), 2u);
}

TEST_F(Burn, DumpWritesTheWholeFlash) {
  plug(1, "k");
  sample_image("cam.bin");
  // Burned with -silent so that no Result.txt exists yet; the last check can then show that the
  // dump writes none either.
  ASSERT_EQ(burnbox({"-silent", "-s", "cam.bin"}), 0);
  std::string output;
  EXPECT_EQ(burnbox({"-dump"}, &output), 0) << output;
  // The simulator reads the flash itself, which gives a reference that does not pass through
  // burnbox.
  sim("read", {"--port", "1", "--out", (env.root() / "flash.bin").string()});
  const std::string dumped = home_file("dump.bin");
  EXPECT_EQ(dumped.size(), 128u * 1024);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 128 KiB of binary, as EXPECT_EQ
  // would.
  EXPECT_TRUE(dumped == burnbox::testing::TestEnv::read_file(env.root() / "flash.bin"));
  EXPECT_FALSE(home_has("Result.txt"));
}

TEST_F(Burn, CameraPluggedWhileTheToolWaitsIsBurned) {
  sample_image("cam.bin");
  std::unique_ptr<Process> waiting = start_burnbox({"-s", "cam.bin"});
  // The window has to be up before the camera is plugged; otherwise the run could find it at its
  // start and the wait would go untested.
  ASSERT_TRUE(wait_for_window(*waiting)) << waiting->output();
  plug(3, "k");
  EXPECT_EQ(waiting->wait(120), 0) << waiting->output();
  EXPECT_TRUE(contains(shown(3), "1b40:c123 bcdDevice 0102")) << shown(3);
}

TEST_F(Burn, AutoDownloadWithTheVersionCheckBurnsAnOlderCameraOnce) {
  plug(1, "k");
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\nAutoDL=1\nAutoDL_CheckVer=1\n");
  std::unique_ptr<Process> window = start_burnbox({});
  ASSERT_TRUE(wait_for_window(*window)) << window->output();
  // After the burn the camera comes back with the image's bcdDevice, and the
  // selection that follows stops.
  for (int i = 0; i < 12000 && window->running() && !contains(window->output(), "Auto download stop"); ++i) {
    ::usleep(10000);
  }
  // The loop above ends at the stop message, when the program exits, or after 12000 pauses of 10
  // ms, about 120 s. The window stays open by itself, so the signal is what ends it.
  window->signal(SIGTERM);
  EXPECT_EQ(window->wait(120), 0) << window->output();
  const std::string output = window->output();
  EXPECT_EQ(count(output, "Download complete."), 1u) << output;
  // An equal version counts as not older: 0102 against 0102 stops the second download.
  EXPECT_TRUE(contains(output, "device bcdDevice(0102) >= file bcdDevice(0102)")) << output;
}

TEST_F(Burn, FailRetryRetriesThenEndsWithTheFailure) {
  plug(1, "j");
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\nFailRetry=1\nRetryTimes=2\n");
  // The loader answers a wrong checksum, so every download fails.
  sim("fault", {"--port", "1", "--bad-checksum"});
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "cam.bin"}, &output), 1) << output;
  // RetryTimes counts the retries and not the first attempt: 1 + 2 gives three failures, and no
  // "(3/2)" may appear.
  EXPECT_EQ(count(output, "Download fail."), 3u) << output;
  EXPECT_TRUE(contains(output, "Retry after 3 seconds... (1/2)")) << output;
  EXPECT_TRUE(contains(output, "Retry after 3 seconds... (2/2)")) << output;
  EXPECT_FALSE(contains(output, "(3/2)")) << output;
}

// The loader's checksum covers what it received: a protected flash that
// took none of it passes that check, and the camera comes back in its
// boot code.
TEST_F(Burn, ImageTheFlashDidNotTakeFailsTheJob) {
  plug(1, "j", {"--protection", "0x1C"});
  sample_image("cam.bin");
  serial_station();
  std::string output;
  // Exit code 3 sets this apart from a download that fails outright, which ends with 1 in the
  // tests around it.
  EXPECT_EQ(burnbox({"-s", "cam.bin", "--json"}, &output), 3) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(output, "came back in its boot code")) << output;
  EXPECT_TRUE(contains(output, "\"result\":\"fail\"")) << output;
  EXPECT_TRUE(contains(shown(1), "boot-code")) << shown(1);
}

TEST_F(Burn, CameraThatVanishesMidBurnFailsTheJob) {
  plug(1, "k");
  sample_image("cam.bin");
  sim("fault", {"--port", "1", "--drop-at", "200"});
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 1) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(output, "Download fail.")) << output;
  EXPECT_TRUE(contains(output, "=== Select camera 0 : ")) << output;
}

}  // namespace
}  // namespace burnbox::e2e
