#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "base/text.h"
#include "single/exit_codes.h"
#include "single/station.h"
#include "single/window_query_server.h"

namespace burnbox::single::testing {
namespace {

CommandLineState silent() {
  CommandLineState state;
  state.command_line_mode = state.silent_mode = true;
  return state;
}

CommandLineState burn(const std::string& image) {
  CommandLineState state;
  state.command_line_mode = true;
  state.image_argument = image;
  return state;
}

bool logged(const Station& station, const std::string& text) { return station.log().find(text) != std::string::npos; }

using Window = Station;

TEST_F(Window, SilentRunWithoutCameraEndsWith31AndWritesNoResultFiles) {
  EXPECT_EQ(run(silent()), kExitNoCamera);
  EXPECT_FALSE(home_has("Result.txt"));
  EXPECT_FALSE(home_has("CmdModeLog.log"));
}

TEST_F(Window, CameraMatchingNoDeviceSetEndsWith30) {
  plug(1);
  sample_image("cam.bin");
  // The only set asks for 0C45:6366, but the device ids of the bench cameras carry vid_1b3f, so no
  // set can match. The image is present, which rules out exit 10 as the cause.
  settings(
      "[SETTING]\nFindDeviceInSet=1\nDeviceSetCount=1\n[DEVICE]\nBACKEND_1=N/A\nVID_1=0C45\nPID_1=6366\nTOFU_1=FF\n"
      "BIN_1=cam.bin\n");
  EXPECT_EQ(run(burn("cam.bin")), kExitDeviceNotMatch);
  EXPECT_TRUE(logged(*this, "*** Device not match."));
  EXPECT_NE(home_file("CmdModeLog.log").find("]Device not match.\r\n"), std::string::npos);
  EXPECT_EQ(home_file("Result.txt"), "TestResult = fail");
}

TEST_F(Window, MissingImageEndsWith10AndNamesTheFile) {
  plug(1);
  EXPECT_EQ(run(burn("missing.bin")), kExitNoImage);
  EXPECT_TRUE(logged(*this, "\"missing.bin\"\r\nNot found."));
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().text, "Please load file first!");
}

// The name alone does not tell a mistyped name from an image in the wrong
// folder: the log names where it was looked for.
TEST_F(Window, MissingImageNamesWhereItWasLookedFor) {
  plug(1);
  EXPECT_EQ(run(burn("nothere.bin")), kExitNoImage);
  const std::string in_program_folder = (env.home() / "nothere.bin").string();
  EXPECT_TRUE(logged(*this, "\"nothere.bin\"\r\nNot found.\r\nLooked for it at " + in_program_folder)) << log();
}

// A camera that fails its job and does not come back leaves the list; the
// camera after it takes its row, and the log says so.
TEST_F(Window, ACameraThatLeavesTheListAfterAFailedJobIsNamed) {
  plug(1, "k");
  plug(2, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n");
  sim({"fault", "--port", "1", "--drop-at", "200"});
  bool clicked = false;
  run_until({}, [&](SingleWindowSession& s) {
    if (!clicked && logged(*this, "USB Driver Connected")) {
      s.dialog().on_command(s.window(), ids::kDownload);
      clicked = true;
    }
    return logged(*this, "Download fail.") && logged(*this, "=======================================") &&
           s.window().row_count(ids::kCameraList) == 1 &&
           log().rfind("USB Driver Connected") > log().find("Download fail.");
  });
  ASSERT_TRUE(logged(*this, "Download fail.")) << log();
  EXPECT_TRUE(logged(*this, "port 1 is no longer listed; row 0 is now the camera on hub ")) << log();
  const size_t named = log().find("port 1 is no longer listed");
  EXPECT_NE(log().find("port 2", named), std::string::npos) << log();
}

TEST_F(Window, ImageForAnotherChipIsRefusedWhenTheOperatorSaysNo) {
  // No answer is queued, so the prompter's default kNo refuses the image.
  plug(1, "k");
  // Code 'h' images (header 0x16) are made for family 'j' only.
  const std::filesystem::path image = sample_image("other.bin");
  std::string bytes = burnbox::testing::TestEnv::read_file(image);
  bytes[1] = 0x16;
  env.write_file("home/other.bin", bytes);
  EXPECT_EQ(run(burn("other.bin")), kExitNoImage);
  ASSERT_FALSE(prompter.boxes.empty());
  EXPECT_EQ(prompter.boxes.back().text, "It seems that the bincode is NOT for the IC\nDo you really want to download?");
  EXPECT_TRUE(logged(*this, "other.bin\" is not for this camera's chip."));
}

TEST_F(Window, HwidChoosesTheCameraWhoseDeviceIdItContains) {
  plug(1);
  plug(2);
  CommandLineState state = burn("missing.bin");
  state.hardware_id_given = true;
  state.hardware_id_filter = to_upper_ascii(device_ids().at(0));  // compared without regard to case
  EXPECT_EQ(run(state), kExitNoImage);
  EXPECT_TRUE(logged(*this, "=== Select camera 0 :"));
  EXPECT_FALSE(logged(*this, "=== Select camera 1 :"));
}

// -HWID never falls back to another camera: a filter too short to match
// takes none, and a run that does not wait for cameras ends.
TEST_F(Window, ShortHwidNeverMatchesSoNoCameraIsTaken) {
  plug(1);
  plug(2);
  CommandLineState state = burn("missing.bin");
  state.silent_mode = true;
  state.hardware_id_given = true;
  state.hardware_id_filter = "usb\\vid_1b3f&pid_0b1";  // 20 characters, found in both
  EXPECT_EQ(run(state), kExitNoCamera);
  EXPECT_FALSE(logged(*this, "=== Select camera")) << log();
  EXPECT_TRUE(logged(*this, "matches -HWID \"usb\\vid_1b3f&pid_0b1\"")) << log();
}

TEST_F(Window, AnswersQueriesOfTheSameUserOverItsSocket) {
  plug(1);
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\ncheckac=1\n");
  // A desktop on mains without a battery.
  env.write_file("power/AC/type", "Mains\n");
  env.write_file("power/AC/online", "1\n");
  // An empty optional keeps a query without an answer apart from the valid answer 0 expected last.
  std::array<std::optional<int>, 4> answers;
  std::atomic<size_t> answered{0};
  std::thread asker;
  bool asked = false;
  // The callback runs repeatedly on the session's side, so `asked` starts the thread just once.
  // Querying from a second thread leaves the session free to reply. The slot is filled before
  // `answered` is raised, and the run ends when all four are in.
  const int code = run_until({}, [&](SingleWindowSession& session) {
    if (!asked && logged(*this, "USB Driver Connected")) {
      asked = true;
      session.dialog().set_power_supply_root(env.root() / "power");
      asker = std::thread([&answers, &answered, socket = session.query_socket()] {
        std::string error;
        for (int message : {kWmAppDeviceMatched, kWmAppImageLoaded, kWmAppPowerCheck, kWmReservedRegistered}) {
          answers[answered] = ask_window(socket, message, error);
          ++answered;
        }
      });
    }
    return answered == answers.size();
  });
  // Joining comes before the answers are read and before the thread object is destroyed, which
  // would terminate the process if it were still joinable.
  asker.join();
  EXPECT_EQ(code, kExitListBuilt);
  EXPECT_EQ(answers[0], 1);
  EXPECT_EQ(answers[1], 1);
  EXPECT_EQ(answers[2], 128);
  EXPECT_EQ(answers[3], 0);
  // Outside command-line mode the power texts are shown.
  ASSERT_EQ(prompter.boxes.size(), 2u);
  // With start position 0, rfind can match only at index 0, so this is a prefix test.
  EXPECT_EQ(prompter.boxes[1].text.rfind("System battery is not installed", 0), 0u);
}

}  // namespace
}  // namespace burnbox::single::testing
