#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/station.h"
#include "platform/camera_lock.h"
#include "sim/test_images.h"

// The multi-camera station run by scripts: learning the hub ports from the
// command line, and one batch burned with a verdict per port.
namespace burnbox::e2e {
namespace {

class MultiStation : public Station {
 protected:
  void serial_station(int cameras, const std::string& extra = "") {
    sample_image("cam.bin");
    settings("[SETTING]\nBIN=cam.bin\nMultipleMode=1\nMultiDeviceCount=" + std::to_string(cameras) + "\n" + extra +
             "[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
    rule_file("iSerialNumber.txt", "LINE-****", "LINE-0007");
  }
};

TEST_F(MultiStation, PortsLearnedInArrivalOrderGiveTheRowsOfTheBatch) {
  serial_station(2);
  const std::string learned_output = learn({3, 1});
  EXPECT_TRUE(contains(learned_output, "Port 01 remember!  (plug-out and plug-in port 2)\n")) << learned_output;
  EXPECT_TRUE(contains(learned_output, "2 ports saved.")) << learned_output;
  const std::string memory = burnbox::testing::TestEnv::read_file(env.config() / "burnbox" / "AV_BBX-MULTI.ini");
  EXPECT_TRUE(contains(memory, "SavedCount=2")) << memory;

  plug(1, "h");
  plug(3, "k");
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 0) << output;
  // Row 01 is the port learned first: port 3 receives the first serial.
  EXPECT_TRUE(contains(output,
                       "port 01: state 38 pass, image \"cam.bin\", VID/PID 1B40/C123, iSerialNumber "
                       "\"LINE-0007\""))
      << output;
  EXPECT_TRUE(contains(output, "port 02: state 38 pass")) << output;
  EXPECT_TRUE(contains(shown(3), "\"LINE-0007\"")) << shown(3);
  EXPECT_TRUE(contains(shown(1), "\"LINE-0008\"")) << shown(1);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0009\r\n");
}

TEST_F(MultiStation, WithoutRememberedPortsNothingIsBurned) {
  serial_station(1);
  plug(1, "h");
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "--learn-ports")) << output;
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0007\r\n");
}

TEST_F(MultiStation, AFailedPortFailsTheBatch) {
  serial_station(2, "FindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nBACKEND_1=AVC4130CA-QF56\nBIN_1=cam.bin\n");
  learn({1, 2});
  plug(1, "h");
  plug(2, "k");  // no device set names its chip
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 39 fail")) << output;
}

// A port whose camera fails every flash block it is sent: the serial its
// job took is in its failed record and the spent values, and every serial
// the rule file moved past is on a camera or there.
TEST_F(MultiStation, TheSerialOfAPortWhoseBlocksAllFailIsInItsRecord) {
  serial_station(4);
  learn({1, 2, 3, 4});
  for (int port = 1; port <= 4; ++port) plug(port, "k");
  // The first selector-15 transfers open the camera and read its flash; the
  // ninth is the first block written.
  sim("fault", {"--port", "3", "--selector", "15", "--fail-transfer", "9", "--count", "100000"});
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "Camera No. 03 Download Fail.")) << output;
  EXPECT_TRUE(contains(output, "Batch: 3 passed, 1 failed, 0 left out.")) << output;
  ASSERT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0011\r\n");
  std::string history;
  ASSERT_EQ(burnbox({"--history", "--json"}, &history), 0) << history;
  const std::string spent = home_file("spent_values.txt");
  std::string failed_record;
  std::istringstream records(history);
  for (std::string line; std::getline(records, line);) {
    if (contains(line, "\"port\":3,")) failed_record = line;
  }
  EXPECT_TRUE(contains(failed_record, "\"result\":\"fail\"")) << failed_record;
  for (int serial = 7; serial <= 10; ++serial) {
    const std::string value = "LINE-00" + std::string(serial < 10 ? "0" : "") + std::to_string(serial);
    EXPECT_TRUE(contains(spent, value)) << value << "\n" << spent;
    bool on_a_camera = false;
    for (int port : {1, 2, 4}) on_a_camera = on_a_camera || contains(shown(port), "\"" + value + "\"");
    EXPECT_TRUE(on_a_camera || contains(failed_record, "\"value\":\"" + value + "\"")) << value << "\n" << history;
  }
  EXPECT_FALSE(contains(shown(3), "LINE-")) << shown(3);
}

// The transfer that restarts the camera at the end of its download, in a
// trace of one batch: the last one before the first length query of the
// camera that came back.
uint64_t restart_transfer(const std::string& trace) {
  std::istringstream lines(trace);
  uint64_t last_block = 0, restart = 0, previous = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t hash = line.find(" #");
    if (hash == std::string::npos) continue;
    const uint64_t number = std::stoull(line.substr(hash + 2));
    if (contains(line, "SET_CUR sel=15 ")) last_block = number;
    if (last_block != 0 && restart == 0 && contains(line, "GET_LEN sel=2 ")) restart = previous;
    previous = number;
  }
  return restart;
}

TEST_F(MultiStation, ACameraThatNeverCameBackIsNoPassWithoutPreviewAndVerify) {
  serial_station(2);
  learn({1, 2});
  // A first batch shows which transfer restarts the camera on port 2; in
  // the second batch that camera loses power right there, after its
  // download succeeded.
  const std::string trace = (env.root() / "trace.txt").string();
  plug(1, "h");
  plug(2, "h", {"--trace", trace});
  ASSERT_EQ(burnbox({"--multi-once"}), 0);
  const uint64_t restart = restart_transfer(burnbox::testing::TestEnv::read_file(trace));
  ASSERT_NE(restart, 0u);
  for (int port : {1, 2}) {
    sim("unplug", {"--port", std::to_string(port)});
    plug(port, "h");
  }
  sim("fault", {"--port", "2", "--drop-at", std::to_string(restart)});

  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "Camera No. 02 Download OK.")) << output;
  EXPECT_TRUE(contains(output, "*Warning : Only found 1 devices..")) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 38 fail (camera not back on its port)")) << output;
  // Nothing printed along the way calls that port passed either.
  EXPECT_FALSE(contains(output, "port 02: passed")) << output;
  EXPECT_TRUE(contains(output, "port 02: camera not back on its port (state 38")) << output;
}

// A camera that is plugged into a learned port but does not answer (not
// ready) is no camera the batch may pass over: its port fails by name.
TEST_F(MultiStation, ACameraThatDoesNotAnswerFailsItsPortByName) {
  serial_station(2);
  learn({1, 2});
  plug(1, "h");
  plug(2, "h");
  sim("fault", {"--port", "2", "--not-ready", "1000000"});
  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_TRUE(contains(output, "Camera No. 02 (hub ")) << output;
  EXPECT_TRUE(contains(output, "does not answer: it is not ready and cannot be burned.")) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 39 fail (camera does not answer)")) << output;
  EXPECT_TRUE(contains(output, "Batch: 1 passed, 1 failed, 0 left out.")) << output;
}

// A camera that another process of the station is burning (its lock held)
// is not counted or touched by the batch; the other ports burn.
TEST_F(MultiStation, ACameraAnotherProcessBurnsIsLeftAlone) {
  serial_station(2);
  learn({1, 2});
  plug(1, "h");
  plug(2, "h");
  std::string listed;
  ASSERT_EQ(burnbox({"--list"}, &listed), 0) << listed;
  std::istringstream lines(listed);
  std::string hub;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    if (columns.size() >= 10 && columns[7] == "2") hub = columns[8];
  }
  ASSERT_FALSE(hub.empty()) << listed;
  std::optional<platform::CameraLock> other_process = platform::CameraLock::try_take(hub, 2);
  ASSERT_TRUE(other_process.has_value());
  std::string output;
  (void)burnbox({"--multi-once"}, &output);
  EXPECT_FALSE(contains(output, "port 02: state 38 pass")) << output;
  EXPECT_TRUE(contains(shown(1), "\"LINE-0007\"")) << shown(1);
  EXPECT_TRUE(contains(shown(2), "boot-code")) << shown(2);
  EXPECT_EQ(home_file("iSerialNumber.txt"), "LINE-****\r\nLINE-0008\r\n");
}

// The parallel-flash batch writes each camera's string block before taking
// it into its loader: a camera whose block write failed would get the image
// without the ids and strings the batch shows for it, so its port fails and
// the other ports go on.
TEST_F(MultiStation, AFailedStringBlockWriteFailsItsParallelFlashPort) {
  namespace fs = std::filesystem;
  std::vector<uint8_t> old = sim::testing::boot_block_image({0x1B40, 0x7301, 0x0301});
  env.write_file("old.bin", std::string(old.begin(), old.end()));
  std::vector<uint8_t> image = sim::testing::boot_block_image({0x1B40, 0x7302, 0x0302});
  image[0x2000] = 'Q', image[0x2001] = 'V', image[0x2002] = 'X';
  env.write_file("home/mcm.bin", std::string(image.begin(), image.end()));
  settings("[SETTING]\nMultipleMode=1\nMultiDeviceCount=2\n");
  learn({1, 2});
  settings(
      "[PARALLEL_FLASH]\nPF_Burn=1\nPF_STRING_LOC=0\n[SETTING]\nMultipleMode=1\nisMCM=1\nBIN=mcm.bin\n"
      "MultiDeviceCount=2\n");
  for (int port : {1, 2}) plug(port, "l", {"--flash-type", "137", "--image", (env.root() / "old.bin").string()});
  // The first sector erase of the block write on port 2 fails.
  sim("fault", {"--port", "2", "--fail-transfer", "1", "--selector", "13", "--count", "1"});

  std::string output;
  EXPECT_EQ(burnbox({"--multi-once"}, &output), 1) << output;
  EXPECT_EQ(count(output, "update flash ok"), 1u) << output;
  EXPECT_EQ(count(output, "update flash fail!"), 1u) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 39 fail")) << output;
  // Port 1's camera holds the new application, port 2's its old one.
  for (const auto& [port, expected] : {std::pair{1, &image}, std::pair{2, &old}}) {
    const fs::path out = env.root() / ("flash" + std::to_string(port) + ".bin");
    sim("read", {"--port", std::to_string(port), "--out", out.string()});
    const std::string chip = burnbox::testing::TestEnv::read_file(out);
    ASSERT_GE(chip.size(), expected->size());
    EXPECT_TRUE(std::equal(expected->begin() + 0x2000, expected->end(), chip.begin() + 0x2000,
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
        << "port " << port;
  }
}

// A camera pulled out of its port during the batch and a blank one plugged
// in its place, at the moments the batch's log names. The batch ends
// whatever the cameras do, the port fails naming what its camera lacks,
// and its record says so with what the camera on the port holds.
struct Replacement {
  const char* name;
  const char* unplug_at;  // the batch's log line after which port 3's camera is pulled out
  const char* plug_at;    // ... and after which a blank camera is plugged in
  // The camera left after its port's job had written it: the log names
  // what the camera on the port lacks.
  bool written_before_it_left;
};

class CameraReplacedDuringTheBatch : public MultiStation, public ::testing::WithParamInterface<Replacement> {};

TEST_P(CameraReplacedDuringTheBatch, FailsItsPortAndTheBatchEnds) {
  const Replacement& c = GetParam();
  serial_station(3);
  learn({1, 2, 3});
  // Slow cameras on ports 1 and 2: they still download when port 3's
  // camera is replaced at the start of the batch.
  for (int port : {1, 2}) plug(port, "h", {"--time-factor", "20"});
  plug(3, "h");
  // Port 1's camera stays off after its burn until the new camera is in:
  // the batch waits for it in its recount (6 s at this scale), so that it
  // cannot end before the steps, however slowly they run.
  sim("fault", {"--port", "1", "--off-after-restart"});
  ::setenv("BURNBOX_TIME_SCALE", "0.2", 1);
  std::unique_ptr<Process> batch = start_burnbox({"--multi-once"});
  ASSERT_TRUE(wait_for_output(*batch, c.unplug_at)) << batch->output();
  sim("unplug", {"--port", "3"});
  ASSERT_TRUE(wait_for_output(*batch, c.plug_at)) << batch->output();
  plug(3, "h");
  sim("fault", {"--port", "1", "--clear"});
  const std::optional<int> code = batch->wait(600);
  ASSERT_TRUE(code.has_value()) << "the batch never ended:\n" << batch->output();
  const std::string output = batch->output();
  EXPECT_EQ(*code, 1) << output;
  EXPECT_TRUE(contains(output, "port 01: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 02: state 38 pass")) << output;
  EXPECT_TRUE(contains(output, "port 03: state 39 fail")) << output;
  EXPECT_FALSE(contains(shown(3), "LINE-0009")) << shown(3);
  std::string history;
  ASSERT_EQ(burnbox({"--history", "--json"}, &history), 0) << history;
  std::istringstream records(history);
  for (std::string line; std::getline(records, line);) {
    if (!contains(line, "\"port\":3,")) continue;
    EXPECT_TRUE(contains(line, "\"result\":\"fail\"")) << line;
    EXPECT_FALSE(contains(line, "\"serial\":\"LINE-0009\"")) << line;
  }
  // Every serial the rule file moved past is in a record.
  const std::string rule = home_file("iSerialNumber.txt");
  const int next = std::stoi(rule.substr(rule.rfind('-') + 1));
  for (int serial = 7; serial < next; ++serial) {
    EXPECT_TRUE(contains(history,
                         "\"value\":\"LINE-" + std::string(serial < 10 ? "000" : "00") + std::to_string(serial) + "\""))
        << serial << "\n"
        << history;
  }
  if (c.written_before_it_left) {
    EXPECT_TRUE(contains(output, "Camera No. 03 on hub ")) << output;
    EXPECT_TRUE(contains(output, "port 3 does not hold \"LINE-0009\", which its job wrote")) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraReplacedDuringTheBatch,
                         ::testing::Values(Replacement{"WhileTheBatchWaitsForItsCameras", "Waiting devices ready...",
                                                       "Waiting devices ready...", true},
                                           Replacement{"AsTheBatchStartsBackWhileTheOthersDownload",
                                                       "=== Operation : Download FW ===", "port 01: writing", false}),
                         [](const ::testing::TestParamInfo<Replacement>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
}  // namespace burnbox::e2e
