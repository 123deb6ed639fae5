/*
 * Writes through the burn log, stress log, status line and result file calls, then reads back the
 * files they leave in the program folder and the temp folder. A RecordMode passed with each call
 * decides which file, if any, receives a line, while the burn log depends on a switch shared by
 * the whole process. Time stamps are masked before comparing, so the tests check text, order and
 * line ends but not the clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/trace.h"
#include "config/burn_log.h"
#include "config/result_file.h"
#include "config/stress_log.h"
#include "platform/folders.h"
#include "support/test_env.h"

namespace burnbox::config {
namespace {

using burnbox::testing::EnvTest;
using burnbox::testing::TestEnv;

// Burn and stress lines have a blank after the stamp. Status lines have none, so their text
// follows the bracket directly unless it brings its own blank.
const std::string kStamp = "[0000/00/00 00:00:00] ";
const std::string kStatusTime = "[0000/00/00 00:00:00]";

// Time stamps differ from run to run: compare with every digit as '0'.
std::string digits_as_zero(std::string text) {
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return text;
}

// Both sides are masked, so digits inside a message count only as digits: "cycle 1" is compared as
// "cycle 0".
#define EXPECT_LINES(actual, expected) EXPECT_EQ(digits_as_zero(actual), digits_as_zero(expected))

class LogFiles : public EnvTest {
 protected:
  // The switch outlives a test. Left on, it would break the first check of the burn log test,
  // which expects no file while logging is off.
  void TearDown() override { set_burn_log_enabled(false); }
  std::string program_file(std::string_view name) { return TestEnv::read_file(env.home() / name); }
  std::string temp_file(std::string_view name) { return TestEnv::read_file(platform::temp_folder() / name); }
  static bool exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }
};

TEST_F(LogFiles, BurnLogAppendsStampedLinesToBothCopiesAndAlwaysTraces) {
  trace_capture_begin();
  write_burn_log("not logged\r\n");
  EXPECT_FALSE(exists(env.home() / "burn_log.txt"));
  set_burn_log_enabled(true);
  write_burn_log("Download 100% complete.");
  write_burn_log("caf\xC3\xA9 \xE2\x84\xA2");  // é fits the 8-bit text, ™ does not
  // The trace gets the bare text: no stamp, no added line end, and UTF-8 left unconverted. The
  // only line break here is the one the first message carried itself.
  EXPECT_EQ(trace_capture_end(), "not logged\r\nDownload 100% complete.caf\xC3\xA9 \xE2\x84\xA2");

  EXPECT_LINES(program_file("burn_log.txt"), kStamp + "Download 100% complete.\r\n" + kStamp + "caf\xE9 ?\r\n");
  EXPECT_EQ(temp_file("burn_log.txt"), program_file("burn_log.txt"));
}

TEST_F(LogFiles, ALostCopyDoesNotLoseTheOther) {
  set_burn_log_enabled(true);
  std::filesystem::create_directories(env.home() / "burn_log.txt");  // the program copy cannot be opened
  write_burn_log("kept");
  EXPECT_LINES(temp_file("burn_log.txt"), kStamp + "kept\r\n");
}

TEST_F(LogFiles, StressAndStatusLinesGoWhereTheModeSays) {
  write_stress_log("cycle 1", RecordMode{});
  write_status_line("Device not match.", RecordMode{});
  EXPECT_FALSE(exists(env.home() / "StressTest.txt"));
  EXPECT_FALSE(exists(env.home() / "CmdModeLog.log"));

  write_stress_log("cycle 1", RecordMode{.stress_test = true});
  write_status_line(" Fail, stop preview first.", RecordMode{.stress_test = true});
  // In stress mode the stress line goes to both folders, but the status line only to the program
  // copy.
  EXPECT_LINES(program_file("StressTest.txt"), kStamp + "cycle 1\r\n" + kStatusTime + " Fail, stop preview first.\r\n");
  EXPECT_LINES(temp_file("StressTest.txt"), kStamp + "cycle 1\r\n");
  EXPECT_FALSE(exists(env.home() / "CmdModeLog.log"));

  write_status_line("Device not match.", RecordMode{.command_line = true});
  write_status_line("silent", RecordMode{.command_line = true, .silent = true});
  EXPECT_LINES(program_file("CmdModeLog.log"), kStatusTime + "Device not match.\r\n");
}

TEST_F(LogFiles, ResultFileHoldsOnlyTheLastJobWhileTheCommandLogKeepsAll) {
  const RecordMode command_line{.command_line = true};
  write_status_line("first", command_line);
  EXPECT_TRUE(write_result_file(false, command_line));
  write_status_line("second", command_line);
  EXPECT_TRUE(write_result_file(true, command_line));
  EXPECT_EQ(program_file("Result.txt"), "TestResult = pass");
  EXPECT_LINES(program_file("CmdModeLog.log"), kStatusTime + "first\r\n" + kStatusTime + "second\r\n");

  // Both calls pass false after a pass was recorded, so an unwanted write would replace the text
  // checked below.
  write_result_file(false, RecordMode{.command_line = true, .silent = true});
  write_result_file(false, RecordMode{});
  EXPECT_EQ(program_file("Result.txt"), "TestResult = pass");
}

}  // namespace
}  // namespace burnbox::config
