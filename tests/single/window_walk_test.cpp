#include <gtest/gtest.h>

#include <string>

#include "single/station.h"

// Download ALL as the operator runs it in the window: every camera of the
// walk is burned or named as left out, and the window stays usable after.
namespace burnbox::single::testing {
namespace {

// Family 'k' cameras have chip 0xC5 (AVC6120B-LQ64), family 'h' 0x80: a set
// for the first leaves the second unmatched. Blank cameras run their boot
// code and fit by the chip alone; burned ones by the image's ids.
constexpr const char* kOneChipStation =
    "[SETTING]\nBIN=SF.bin\nDownloadAll=1\nFindDeviceInSet=1\nDeviceSetCount=1\n"
    "[DEVICE]\nBACKEND_1=AVC6120B-LQ64\nVID_1=1B40\nPID_1=C123\nBIN_1=SF.bin\n";

class WindowWalk : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    sample_image("SF.bin");
  }
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
  size_t count(const std::string& part) const {
    const std::string text = log();
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

void click(SingleWindowSession& session, int id) { session.dialog().on_command(session.window(), id); }

// Clicks Download ALL once the first camera is selected, waits (bounded)
// for `walk_over`, then clicks the list as the operator does next and
// closes once that selection has run.
struct WalkScript {
  const WindowWalk* station;
  std::function<bool()> walk_over;
  int list_enabled_after_walk = -1;  // -1 until the walk is over
  size_t selections_after_walk = 0;
  enum class Stage { kWaitReady, kWalking, kReselect, kDone } stage = Stage::kWaitReady;
  int ticks = 0;

  bool operator()(SingleWindowSession& s) {
    // 20 ms a tick: a generous bound on a walk that never ends.
    if (++ticks > 3000) return true;
    switch (stage) {
      case Stage::kWaitReady:
        if (station->log().find("USB Driver Connected") == std::string::npos) return false;
        click(s, ids::kDownload);
        stage = Stage::kWalking;
        return false;
      case Stage::kWalking:
        if (!walk_over() || s.window().timer_running(timers::kDispatch)) return false;
        list_enabled_after_walk = s.window().enabled(ids::kCameraList) ? 1 : 0;
        selections_after_walk = count_selections();
        s.window().select_row(ids::kCameraList, 0);
        click(s, ids::kCameraList);
        stage = Stage::kReselect;
        return false;
      case Stage::kReselect:
        if (count_selections() <= selections_after_walk) return false;
        stage = Stage::kDone;
        return true;
      case Stage::kDone:
        return true;
    }
    return true;
  }
  size_t count_selections() const {
    const std::string text = station->log();
    size_t n = 0;
    for (size_t at = text.find("=== Select camera 0 :"); at != std::string::npos;
         at = text.find("=== Select camera 0 :", at + 1))
      ++n;
    return n;
  }
};

// The camera no set fits sits last or between cameras that are burned.
class UnmatchedCameraInWalk : public WindowWalk, public ::testing::WithParamInterface<int> {};

TEST_P(UnmatchedCameraInWalk, IsNamedInTheSummaryAndTheListStaysUsable) {
  const int unmatched_port = GetParam();
  for (int port = 1; port <= 3; ++port) plug(port, port == unmatched_port ? "h" : "k");
  settings(kOneChipStation);
  WalkScript script{.station = this, .walk_over = [this] { return logged("Download ALL: "); }};
  run_until({}, std::ref(script));
  const std::string summary = "Download ALL: 2 of 3 burned, port " + std::to_string(unmatched_port) +
                              " left out: no device set fits chip 0x80";
  EXPECT_TRUE(logged(summary)) << log();
  EXPECT_EQ(count("Download complete."), 2u) << log();
  EXPECT_EQ(script.list_enabled_after_walk, 1) << log();
  EXPECT_EQ(script.stage, WalkScript::Stage::kDone) << log();
}

INSTANTIATE_TEST_SUITE_P(Ports, UnmatchedCameraInWalk, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& port) { return "port" + std::to_string(port.param); });

}  // namespace
}  // namespace burnbox::single::testing
