#include <gtest/gtest.h>

#include <chrono>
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

void click(SingleWindowSession& session, int id) { session.dialog().on_command(session.window(), id); }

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

// Clicks Download ALL once the first camera is selected, waits (bounded)
// for the walk's summary, then clicks the list as the operator does next
// and closes once a selection has followed that click.
struct WalkScript {
  const WindowWalk* station;
  int list_enabled_after_walk = -1;  // -1 until the walk is over
  bool download_clicked = false;
  size_t clicked_at = std::string::npos;
  bool list_enabled_at_end = false;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  bool operator()(SingleWindowSession& s) {
    // A generous bound, in real time, on a walk that never ends.
    if (std::chrono::steady_clock::now() > deadline) return true;
    const std::string log = station->log();
    if (log.find("Download ALL: ") == std::string::npos) {
      if (!download_clicked && log.find("USB Driver Connected") != std::string::npos) {
        click(s, ids::kDownload);
        download_clicked = true;
      }
      return false;
    }
    if (clicked_at == std::string::npos) {
      list_enabled_after_walk = s.window().enabled(ids::kCameraList) ? 1 : 0;
      clicked_at = log.size();
      s.window().select_row(ids::kCameraList, 0);
      click(s, ids::kCameraList);
      return false;
    }
    if (log.find("USB Driver Connected", clicked_at) == std::string::npos) return false;
    list_enabled_at_end = s.window().enabled(ids::kCameraList);
    return true;
  }
};

// The camera no set fits sits last, between or before the cameras that are burned.
class UnmatchedCameraInWalk : public WindowWalk, public ::testing::WithParamInterface<int> {};

TEST_P(UnmatchedCameraInWalk, IsNamedInTheSummaryAndTheListStaysUsable) {
  const int unmatched_port = GetParam();
  for (int port = 1; port <= 3; ++port) plug(port, port == unmatched_port ? "h" : "k");
  settings(kOneChipStation);
  WalkScript script{.station = this};
  run_until({}, std::ref(script));
  const std::string summary =
      "Download ALL: 2 of 3 burned, port " + std::to_string(unmatched_port) + " left out: no device set fits chip 0x80";
  EXPECT_TRUE(logged(summary)) << log();
  EXPECT_EQ(count("Download complete."), 2u) << log();
  EXPECT_EQ(script.list_enabled_after_walk, 1) << log();
  EXPECT_TRUE(script.list_enabled_at_end) << log();
}

INSTANTIATE_TEST_SUITE_P(Ports, UnmatchedCameraInWalk, ::testing::Values(3, 2, 1),
                         [](const ::testing::TestParamInfo<int>& port) { return "port" + std::to_string(port.param); });

}  // namespace
}  // namespace burnbox::single::testing
