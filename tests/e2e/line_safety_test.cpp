#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "e2e/station.h"

// What a production line relies on: every camera of a batch is burned once
// and gets its own serial number, none is left out without a word, and a
// run that did not pass never leaves a pass behind for the line's scripts.
namespace burnbox::e2e {
namespace {

std::string serial(int n) {
  std::string digits = std::to_string(n);
  return "LINE-" + std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits;
}

class LineSafety : public Station {
 protected:
  void serial_station(const std::string& extra = "") {
    sample_image("cam.bin");
    settings("[SETTING]\nBIN=cam.bin\n" + extra + "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
    rule_file("iSerialNumber.txt", "LINE-****", serial(7));
  }
  std::string next_serial_in_rule_file() { return home_file("iSerialNumber.txt"); }
  static std::string rule_file_at(int n) { return "LINE-****\r\n" + serial(n) + "\r\n"; }

  // Waits (bounded, in real time) until `done` holds.
  template <typename Done>
  static bool eventually(Done done, int seconds = 60) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

// Download ALL over every attached camera: the walk finds each camera by
// its hub and port, whatever order and speed the burned ones come back in.
struct WalkCase {
  int cameras;
  const char* time_scale;
};

class DownloadAllWalk : public LineSafety, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(DownloadAllWalk, BurnsEveryCameraOnceInListOrderWithConsecutiveSerials) {
  const WalkCase c = GetParam();
  ::setenv("BURNBOX_TIME_SCALE", c.time_scale, 1);
  const char* families[] = {"k", "i", "h", "k", "i"};
  for (int port = 1; port <= c.cameras; ++port) plug(port, families[port - 1]);
  serial_station("DownloadAll=1\n");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  for (int port = 1; port <= c.cameras; ++port) {
    EXPECT_TRUE(contains(shown(port), "\"" + serial(6 + port) + "\"")) << port << ": " << shown(port);
  }
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(7 + c.cameras));
  EXPECT_EQ(count(home_file("CmdModeLog.log"), "] Download complete."), static_cast<size_t>(c.cameras));
  EXPECT_EQ(home_file("Result.txt"), "TestResult = pass");
}

INSTANTIATE_TEST_SUITE_P(CamerasAndSpeeds, DownloadAllWalk,
                         ::testing::Values(WalkCase{3, "0.001"}, WalkCase{5, "0.001"}, WalkCase{3, "0.2"},
                                           WalkCase{5, "0.25"}),
                         [](const ::testing::TestParamInfo<WalkCase>& walk) {
                           return std::to_string(walk.param.cameras) + "cameras_scale" +
                                  std::string(walk.param.time_scale).substr(2);
                         });

// A walk in which one camera failed has not passed, even when the camera
// after it passed: the run ends with the failed job's code and a fail.
TEST_F(LineSafety, WalkWithAFailedCameraEndsWithTheFailure) {
  for (int port = 1; port <= 3; ++port) plug(port, "k");
  serial_station("DownloadAll=1\n");
  sim("fault", {"--port", "2", "--off-after-restart"});
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 3) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
  EXPECT_TRUE(contains(output, "2 of 3 burned, port 2 failed")) << output;
  EXPECT_TRUE(contains(shown(3), "bcdDevice 0102")) << shown(3);
}

// Automatic download without a version check: each newly plugged camera is
// burned once; a burned camera is not burned again while it stays plugged.
TEST_F(LineSafety, AutoDownloadBurnsEachPluggedCameraOnce) {
  serial_station("AutoDL=1\nAutoDL_CheckVer=0\n");
  std::unique_ptr<Process> window = start_burnbox({});
  ASSERT_TRUE(wait_for_window(*window)) << window->output();

  plug(1, "k");
  ASSERT_TRUE(eventually([&] { return contains(shown(1), "\"" + serial(7) + "\""); })) << window->output();
  // Long enough (on scaled time) for the camera to come back, be listed,
  // selected and settle again several times over.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(8)) << window->output();

  plug(2, "i");
  ASSERT_TRUE(eventually([&] { return contains(shown(2), "\"" + serial(8) + "\""); })) << window->output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(contains(shown(1), "\"" + serial(7) + "\"")) << shown(1);
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(9)) << window->output();

  // Unplugged and plugged again, the first camera is burned once more.
  sim("unplug", {"--port", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  plug(1, "k");
  ASSERT_TRUE(eventually([&] { return contains(shown(1), "\"" + serial(9) + "\""); })) << window->output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(10)) << window->output();

  window->signal(SIGTERM);
  ASSERT_TRUE(window->wait(120).has_value());
  EXPECT_EQ(count(window->output(), "Download complete."), 3u) << window->output();
}

// The multi-camera batch refuses a camera on a port it never learned
// instead of leaving it unprogrammed without a word.
TEST_F(LineSafety, MultiBatchNamesTheCameraOnAnUnlearnedPortAndFails) {
  sample_image("cam.bin");
  settings(
      "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=3\n"
      "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  rule_file("iSerialNumber.txt", "LINE-****", serial(7));
  learn({1, 2});
  plug(1, "h");
  plug(2, "h");
  plug(3, "h");
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "I don't know this port!")) << output;
  EXPECT_TRUE(contains(output, " port 3 is on a port that was never learned")) << output;
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(7)) << output;
}

// Two multi-camera stations whose rule files are links to one shared file,
// burning at once: every camera of both gets its own serial number, and the
// shared file (not the links) holds the next one.
TEST_F(LineSafety, StationsSharingARuleFileThroughLinksNeverGiveASerialTwice) {
  namespace fs = std::filesystem;
  constexpr int kPorts = 4;
  sample_image("cam.bin");
  const std::string station = "[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=" + std::to_string(kPorts) +
                              "\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n";
  settings(station);
  const fs::path shared = env.write_file("shared/serials.txt", rule_file_at(7));
  // Both stations learn the same hub ports (the second bench is built alike).
  learn({1, 2, 3, 4});
  const fs::path other_home = env.root() / "home-b";
  const fs::path other_bench = env.root() / "bench-b";
  env.write_file("home-b/setting.ini", station);
  fs::copy_file(env.home() / "cam.bin", other_home / "cam.bin");
  fs::create_symlink(shared, env.home() / "iSerialNumber.txt");
  fs::create_symlink("../shared/serials.txt", other_home / "iSerialNumber.txt");
  std::string output;
  ASSERT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox-sim", {"new", other_bench.string()}, &output), 0);
  for (int port = 1; port <= kPorts; ++port) {
    plug(port, "h");
    ASSERT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox-sim",
                         {"plug", other_bench.string(), "--port", std::to_string(port), "--family", "h"}, &output),
              0)
        << output;
  }

  // Each station is its own machine: its own runtime folder.
  fs::create_directories(env.root() / "runtime-b");
  std::vector<std::unique_ptr<Process>> batches;
  for (const auto& [home, bench, runtime] : {std::tuple{env.home(), env.bench(), env.runtime()},
                                             std::tuple{other_home, other_bench, env.root() / "runtime-b"}}) {
    batches.push_back(std::make_unique<Process>(
        "/usr/bin/env",
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(), "BURNBOX_HOME=" + home.string(),
                                 (burnbox::testing::bin_dir() / "burnbox").string(), "--bench", bench.string(),
                                 "--multi-once"},
        env.root() / (home.filename().string() + ".out"), home));
  }
  for (auto& batch : batches) EXPECT_EQ(batch->wait(300), 0) << batch->output();

  std::set<std::string> given;
  for (const fs::path& bench : {env.bench(), other_bench}) {
    std::string shown_all;
    ASSERT_EQ(run_to_end(burnbox::testing::bin_dir() / "burnbox-sim", {"show", bench.string()}, &shown_all), 0);
    for (int n = 7; n < 7 + 2 * kPorts; ++n) {
      if (contains(shown_all, "\"" + serial(n) + "\"")) given.insert(serial(n));
    }
  }
  EXPECT_EQ(given.size(), static_cast<size_t>(2 * kPorts)) << "a serial number was given twice";
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(shared), rule_file_at(7 + 2 * kPorts));
  EXPECT_TRUE(fs::is_symlink(env.home() / "iSerialNumber.txt"));
  EXPECT_TRUE(fs::is_symlink(other_home / "iSerialNumber.txt"));
}

// A string burn flag of 2 is off for the single-camera job and the
// multi-camera batch alike: the camera keeps the image's serial number and
// the rule file stays as it was.
TEST_F(LineSafety, ABurnFlagOfTwoRewritesNoStringInEitherWindow) {
  serial_station();
  const std::string flags = "[STRING]\niSBurn=2\niSAutoPlus=1\niSBurnRuleType=1\n";
  plug(1, "k");
  settings("[SETTING]\nBIN=cam.bin\n" + flags);
  std::string output;
  EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(1), "\"SN0001\"")) << shown(1);
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(7));

  sim("unplug", {"--port", "1"});
  settings("[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=1\n" + flags);
  learn({2});
  plug(2, "h");
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  EXPECT_TRUE(contains(shown(2), "\"SN0001\"")) << shown(2);
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(7)) << output;
}

// Every command-line run that ends without a pass leaves "TestResult =
// fail" and the reason in the command log, whatever an earlier run left.
struct RefusalCase {
  const char* name;
  const char* plug_options;  // empty: no camera
  const char* settings;
  const char* rule_value;  // the serial rule's current value
  std::vector<std::string> args;
  int exit_code;
  const char* logged;  // part of the reason's line in CmdModeLog.log
};

class RefusedRun : public LineSafety, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRun, LeavesAFailAndItsReason) {
  const RefusalCase& c = GetParam();
  if (std::string(c.plug_options) == "fwpo") {
    plug(1, "k", {"--fwpo"});
  } else if (*c.plug_options != 0) {
    plug(1, c.plug_options);
  }
  sample_image("cam.bin");
  settings(std::string("[SETTING]\nBIN=cam.bin\n") + c.settings);
  rule_file("iSerialNumber.txt", "LINE-****", c.rule_value);
  env.write_file("home/Result.txt", "TestResult = pass");
  std::string output;
  EXPECT_EQ(burnbox(c.args, &output), c.exit_code) << output;
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail") << output;
  const std::string log = home_file("CmdModeLog.log");
  EXPECT_TRUE(contains(log, c.logged)) << log;
}

const char kSerialRule[] = "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRun,
    ::testing::Values(
        RefusalCase{"MissingImage", "k", "", "LINE-0007", {"-s", "absent.bin"}, 10, "absent.bin"},
        RefusalCase{"RuleAtItsMaximum", "k", kSerialRule, "LINE-9999", {"-s", "cam.bin"}, 10, "Binary file parse Fail"},
        RefusalCase{"ProtectedCamera", "fwpo", "", "LINE-0007", {"-s", "cam.bin"}, 1, "This device is protected."},
        RefusalCase{"NoMatchingDeviceSet",
                    "k",
                    "FindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nVID_1=0001\nPID_1=0002\nBIN_1=cam.bin\n",
                    "LINE-0007",
                    {"-s", "cam.bin"},
                    30,
                    "Device not match."}),
    [](const ::testing::TestParamInfo<RefusalCase>& refusal) { return std::string(refusal.param.name); });

// An empty or blank rule file is no rule file: no camera is burned with an
// empty serial number, and the refusal names the file.
TEST_F(LineSafety, AnEmptyOrBlankRuleFileIsRefusedNamingIt) {
  plug(1, "k");
  serial_station();
  for (const std::string contents : {"", " \r\n\t\r\n"}) {
    env.write_file("home/iSerialNumber.txt", contents);
    std::string output;
    EXPECT_EQ(burnbox({"-s", "cam.bin"}, &output), 10) << output;
    const std::string cause = (env.home() / "iSerialNumber.txt").string() + ": not a rule file";
    EXPECT_TRUE(contains(output, cause)) << output;
    EXPECT_TRUE(contains(home_file("CmdModeLog.log"), cause)) << home_file("CmdModeLog.log");
    EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
    EXPECT_EQ(next_serial_in_rule_file(), contents);
  }
  EXPECT_TRUE(contains(shown(1), "boot-code")) << shown(1);
}

// A burn killed while it replaced the rule file or Result.txt leaves a
// temporary beside it; the next burn of the station removes those left long
// ago, and not one another process is writing now.
TEST_F(LineSafety, ABurnRemovesTheTemporariesAKilledBurnLeftBehind) {
  plug(1, "k");
  serial_station();
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const char* left : {".iSerialNumber.txt.Zq81Lk", ".Result.txt.b7Xw2P"}) {
    std::filesystem::last_write_time(env.write_file(std::string("home/") + left, "LINE-"), long_ago);
  }
  env.write_file("home/.iSerialNumber.txt.Fr35h1", "LINE-");
  std::string output;
  ASSERT_EQ(burnbox({"-s", "cam.bin"}, &output), 0) << output;
  EXPECT_EQ(next_serial_in_rule_file(), rule_file_at(8));
  EXPECT_FALSE(home_has(".iSerialNumber.txt.Zq81Lk"));
  EXPECT_FALSE(home_has(".Result.txt.b7Xw2P"));
  EXPECT_TRUE(home_has(".iSerialNumber.txt.Fr35h1"));
}

TEST_F(LineSafety, RunStoppedWhileWaitingForACameraLeavesAFail) {
  sample_image("cam.bin");
  settings("[SETTING]\nBIN=cam.bin\n");
  env.write_file("home/Result.txt", "TestResult = pass");
  std::unique_ptr<Process> waiting = start_burnbox({"-s", "cam.bin"});
  ASSERT_TRUE(wait_for_window(*waiting)) << waiting->output();
  waiting->signal(SIGTERM);
  ASSERT_TRUE(waiting->wait(120).has_value()) << waiting->output();
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail") << waiting->output();
  EXPECT_TRUE(contains(home_file("CmdModeLog.log"), "no camera")) << home_file("CmdModeLog.log");
}

}  // namespace
}  // namespace burnbox::e2e
