/*
 * Drives the window's buttons, check boxes and keys as an operator would and checks the log, the
 * saved files and the controls. A test prepares the camera, image and settings, then hands
 * run_until a script or a condition that is asked on each watch tick. Scripts wait for a log text
 * or a control's state rather than for a fixed time. Control values have to be copied out during
 * the run, because the session no longer exists when run_until returns.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "single/exit_codes.h"
#include "single/station.h"

namespace burnbox::single::testing {
namespace {

using Commands = Station;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character further on, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Steps run one per timer tick on the window's thread, each once its
// condition holds; the window closes after the last.
struct Script {
  struct Step {
    std::function<bool(SingleWindowSession&)> ready;
    std::function<void(SingleWindowSession&)> act;
  };
  std::vector<Step> steps;
  size_t next = 0;

  bool operator()(SingleWindowSession& session) {
    // At most one step runs per call, even if the following one is ready too. The index moves on
    // before act runs, so a nested call would not repeat the step. After the last step each
    // further call returns true again.
    if (next < steps.size() && steps[next].ready(session)) steps[next++].act(session);
    return next == steps.size();
  }
};

auto logged(const Station& station, const std::string& text) {
  // The text is copied because the caller's temporary is gone when the condition is asked; the
  // station is only referenced and must outlive the script. The whole log is searched, so a text
  // that was logged earlier still satisfies the condition.
  return [&station, text](SingleWindowSession&) { return station.log().find(text) != std::string::npos; };
}

// Only delivers the command and does not toggle a check box, so tests call set_checked first and
// click afterwards.
void click(SingleWindowSession& session, int id) { session.dialog().on_command(session.window(), id); }

TEST_F(Commands, StressTestDownloadsAndComparesTheGivenNumberOfTimes) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\nStressTest=1\n");
  Script script;
  script.steps = {{logged(*this, "USB Driver Connected"),
                   [](SingleWindowSession& s) {
                     s.window().set_text(ids::kStressTimes, "abc");
                     s.window().set_checked(ids::kStressCheck, true);
                     click(s, ids::kStressCheck);
                     click(s, ids::kDownload);  // no number: refused
                     s.window().set_text(ids::kStressTimes, "2");
                     click(s, ids::kDownload);
                   }},
                  {[](SingleWindowSession& s) { return s.window().text(ids::kDownload) == "Stress test"; },
                   [](SingleWindowSession&) {}}};
  EXPECT_EQ(run_until({}, std::ref(script)), kExitSuccess) << log();
  ASSERT_FALSE(prompter.boxes.empty());
  // The first box belongs to the click with "abc"; the click with "2" comes after it in the same
  // step.
  EXPECT_EQ(prompter.boxes.front().text, "Please set test times");
  const std::string records = home_file("StressTest.txt");
  // Two rounds leave two "Test times" entries and two successful compares, but a single total. The
  // missing fail file shows that the first round kept no mismatch.
  EXPECT_EQ(count(records, "Test times : "), 2u) << records;
  EXPECT_EQ(count(records, "] FW Compare success."), 2u) << records;
  EXPECT_EQ(count(records, "Total Times : 2 "), 1u) << records;
  EXPECT_FALSE(home_has("Test_1_fail.bin"));
}

TEST_F(Commands, EraseRunsBesideTheWindowAndLeavesTheFlashBlank) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\nErase=1\n");
  Script script;
  // The second step does nothing. It holds the window open until the erase has reported its end,
  // since the script closes the window after its last step.
  script.steps = {{logged(*this, "USB Driver Connected"), [](SingleWindowSession& s) { click(s, ids::kErase); }},
                  {logged(*this, "Erase SF ok."), [](SingleWindowSession&) {}}};
  run_until({}, std::ref(script));
  EXPECT_NE(log().find("Erase SF ok."), std::string::npos) << log();
  const std::filesystem::path flash = env.root() / "flash.bin";
  sim({"read", "--port", "1", "--out", flash.string()});
  const std::string bytes = burnbox::testing::TestEnv::read_file(flash);
  // An empty file would pass the next check, because find_first_not_of also returns npos for an
  // empty string.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find_first_not_of('\xFF'), std::string::npos) << "the erased flash still holds data";
}

TEST_F(Commands, StringOnlyIsSavedAtEveryClickAndUnpluggingClearsTheCamera) {
  plug(1, "k");
  sample_image("SF.bin");
  settings("[SETTING]\nBIN=SF.bin\n[STRING]\nShowStringRule=1\niSBurn=1\n");
  Script script;
  script.steps = {{logged(*this, "USB Driver Connected"), [this](SingleWindowSession& s) {
                     EXPECT_TRUE(s.window().enabled(ids::kStringOnly));
                     s.window().set_checked(ids::kStringOnly, true);
                     click(s, ids::kStringOnly);
                     // The file is read between the clicks while the window is still open, so
                     // saving only at close would fail here.
                     EXPECT_NE(home_file("setting.ini").find("DownloadStringOnly=1"), std::string::npos);
                     s.window().set_checked(ids::kStringOnly, false);
                     click(s, ids::kStringOnly);
                     EXPECT_NE(home_file("setting.ini").find("DownloadStringOnly=0"), std::string::npos);
                     // Enter and Esc never close the window.
                     EXPECT_TRUE(s.dialog().on_key(0x0D));
                     EXPECT_TRUE(s.dialog().on_key(0x1B));
                     // True means the dialog consumed the key; an ordinary key such as '8' must be
                     // passed on.
                     EXPECT_FALSE(s.dialog().on_key('8'));
                     EXPECT_EQ(s.window().text(ids::kDevVid), "1B3F");
                     // Unplugs after the vid was seen as 1B3F, so the blank " ____ " read in the
                     // next step proves that the field was cleared.
                     sim({"unplug", "--port", "1"});
                   }}};
  std::string serial_text, vid_text;
  // Starts as true, the opposite of what is expected, so the check cannot pass unless the step has
  // read the button.
  bool download_enabled = true;
  script.steps.push_back({logged(*this, "Camera Plug Out"), [&](SingleWindowSession& s) {
                            serial_text = s.window().text(ids::kCurSerial);
                            vid_text = s.window().text(ids::kDevVid);
                            download_enabled = s.window().enabled(ids::kDownload);
                          }});
  // No burn was started in this session, so the exit code is the one for a built list, not the one
  // for success.
  EXPECT_EQ(run_until({}, std::ref(script)), kExitListBuilt) << log();
  EXPECT_EQ(serial_text, "____________________");
  EXPECT_EQ(vid_text, " ____ ");
  EXPECT_FALSE(download_enabled);
  EXPECT_NE(log().find("====================================\r\n"), std::string::npos);
}

TEST_F(Commands, CedarStationShowsThePreviewInAPopUpOfItsSizeFromTheStart) {
  // A camera that boots an image streams video; one in its boot code does not.
  const std::string image = sample_image("SF.bin").string();
  // The bench is set up by hand because the camera has to be plugged in with an image already in
  // its flash.
  sim({"new"});
  sim({"plug", "--port", "1", "--family", "k", "--image", image});
  env.write_file("home/cedar.ini",
                 "[SETTING]\nBIN=SF.bin\n[PREVIEW]\nPreview=1\nPreviewTime=900\nPreviewPopup=1\n"
                 "PreviewWidth=320\nPreviewHeight=240\n");
  // The flags start with the opposite of the expected values, so each check depends on what was
  // read from the window.
  bool log_visible = true, label_visible = false, checked = false;
  int width = 0, height = 0;
  const int code = run_until({}, [&](SingleWindowSession& s) {
    const camera::CapturePreview* preview = s.dialog().preview();
    // The preview may not exist yet or not be running on the early ticks; returning false keeps
    // the window open until it streams.
    if (preview == nullptr || !preview->running()) return false;
    log_visible = s.window().visible(ids::kLog);
    label_visible = s.window().visible(ids::kPreviewLabel);
    checked = s.window().checked(ids::kPreview);
    width = preview->tile_width;
    height = preview->tile_height;
    return true;
  });
  EXPECT_EQ(code, kExitListBuilt) << log();
  EXPECT_FALSE(log_visible);
  EXPECT_TRUE(label_visible);
  EXPECT_TRUE(checked);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
}

}  // namespace
}  // namespace burnbox::single::testing
