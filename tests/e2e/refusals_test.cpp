#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/station.h"

// What the unattended tool does when it cannot program a camera: each case
// ends with its exit code and a line that names the file or camera at fault.
namespace burnbox::e2e {
namespace {

using Refusal = Station;

TEST_F(Refusal, NoCameraInSilentModeEndsWith31WithoutResultFiles) {
  std::string output;
  EXPECT_EQ(burnbox({"-silent"}, &output), 31) << output;
  EXPECT_FALSE(home_has("Result.txt"));
  EXPECT_FALSE(home_has("CmdModeLog.log"));
  EXPECT_EQ(burnbox({"-dump"}, &output), 31) << output;
}

TEST_F(Refusal, CameraMatchingNoDeviceSetEndsWith30) {
  plug(1, "k");
  sample_image("cam.bin");
  // Wrong values read as their leading digits or defaults: this set names
  // no vendor or product id the camera has.
  settings(
      "[SETTING]\nFindDeviceInSet=1\nDeviceSetCount=1x\n[DEVICE]\nBACKEND_1=no such chip\nVID_1=zz12\nPID_1=\n"
      "TOFU_1=FF\nBIN_1=cam.bin\n");
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 30) << output;
  EXPECT_TRUE(contains(output, "*** Device not match.")) << output;
  EXPECT_TRUE(contains(home_file("CmdModeLog.log"), "]Device not match.\r\n"));
}

TEST_F(Refusal, MissingOrUnreadableImageEndsWith10NamingTheFile) {
  plug(1, "k");
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "absent.bin"}, &output), 10) << output;
  EXPECT_TRUE(contains(output, "\"absent.bin\"\nNot found.")) << output;
  EXPECT_TRUE(contains(output, "Please load file first!")) << output;

  env.write_file("home/empty.bin", "");
  EXPECT_EQ(burnbox({"-silent", "/s", "empty.bin"}, &output), 10) << output;
  EXPECT_TRUE(contains(output, "empty.bin")) << output;
}

TEST_F(Refusal, ImageForAnotherChipIsRefusedWithoutATerminal) {
  plug(1, "k");
  sample_image("other.bin");
  std::string bytes = burnbox::testing::TestEnv::read_file(env.home() / "other.bin");
  bytes[1] = 0x16;  // a header that only family 'j' cameras take
  env.write_file("home/other.bin", bytes);
  std::string output;
  EXPECT_EQ(burnbox({"-silent", "-s", "other.bin"}, &output), 10) << output;
  EXPECT_TRUE(contains(output, "It seems that the bincode is NOT for the IC")) << output;
  EXPECT_TRUE(contains(output, "other.bin\" is not for this camera's chip.")) << output;
}

TEST_F(Refusal, UnknownFlashIsNotProgrammedUnattended) {
  plug(1, "k");
  sample_image("cam.bin");
  // A flash that stays busy answers no identification.
  sim("fault", {"--port", "1", "--stuck-busy"});
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 6) << output;
  EXPECT_TRUE(contains(output, "Unknown flash type!")) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(home_file("CmdModeLog.log"), "Unknown flash type, download refused")) << output;
}

TEST_F(Refusal, WaitingWindowEndsOnSigtermWithItsExitCode) {
  sample_image("cam.bin");
  std::unique_ptr<Process> waiting = start_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_window(*waiting)) << waiting->output();
  // A second instance is refused unless asked for with -sa.
  std::string output;
  EXPECT_EQ(burnbox({"-silent"}, &output), 1);
  EXPECT_TRUE(contains(output, "There is already an instance of this application running.")) << output;
  // (A bench is driven by one process at a time; the second gets its own.)
  const std::string second_bench = (env.root() / "second-bench").string();
  ASSERT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox-sim", {"new", second_bench}), 0);
  EXPECT_EQ(burnbox({"--bench", second_bench, "-silent", "-sa"}, &output), 31) << output;

  waiting->signal(SIGTERM);
  // Nothing happened but the device list: 5566, of which a process exit
  // status keeps the low eight bits.
  EXPECT_EQ(waiting->wait(120), 5566 & 0xFF) << waiting->output();
}

}  // namespace
}  // namespace burnbox::e2e
