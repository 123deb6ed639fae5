#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "device/device_event.h"
#include "history/history_store.h"
#include "rules/rule_file_lock.h"
#include "single/exit_codes.h"
#include "single/station.h"

// The window's specified pauses run on its timers and its device work on
// workers: what the operator, the devices or a close ask for meanwhile must
// wait for the end of what runs, as it did behind a window that slept.
namespace burnbox::single::testing {
namespace {

// The job's end pauses for 1.2 s of protocol time: long enough at this
// scale for the window's own watch timer to act inside it.
class Sequences : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    scale_ = clock::time_scale();
    clock::set_time_scale(0.01);
    plug(1, "k");
    sample_image("SF.bin");
    settings("[SETTING]\nBIN=SF.bin\n");
  }
  void TearDown() override {
    clock::set_time_scale(scale_);
    Station::TearDown();
  }

  std::vector<history::BurnRecord> records() {
    std::string error;
    std::unique_ptr<history::HistoryStore> store =
        history::HistoryStore::open_existing(history::history_file(env.home()), error);
    std::vector<history::BurnRecord> found;
    if (store) store->query({}, found, error);
    return found;
  }

  size_t count(const std::string& part) const {
    const std::string text = log();
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

 private:
  double scale_ = 1;
};

void click(SingleWindowSession& session, int id) { session.dialog().on_command(session.window(), id); }

// Clicks "Download" once the camera is listed and `during_end` once the
// job's end pauses (its progress timer stopped, the pause running); the
// window closes when `over` holds.
struct JobEndScript {
  std::function<void(SingleWindowSession&)> during_end;
  std::function<bool(SingleWindowSession&)> over;
  const Station* station = nullptr;
  enum class Stage { kIdle, kStarted, kJobRan, kActed } stage = Stage::kIdle;

  bool operator()(SingleWindowSession& s) {
    ui::Window& w = s.window();
    switch (stage) {
      case Stage::kIdle:
        if (station->log().find("USB Driver Connected") != std::string::npos) {
          click(s, ids::kDownload);
          stage = Stage::kStarted;
        }
        return false;
      case Stage::kStarted:
        if (w.timer_running(timers::kProgress)) stage = Stage::kJobRan;
        return false;
      case Stage::kJobRan:
        if (!w.timer_running(timers::kProgress) && w.timer_running(timers::kPause)) {
          during_end(s);
          stage = Stage::kActed;
        }
        return false;
      case Stage::kActed:
        return over(s);
    }
    return false;
  }
};

TEST_F(Sequences, DownloadClickedWhileTheJobEndsStartsNoJobInBetween) {
  JobEndScript script{.during_end = [](SingleWindowSession& s) { click(s, ids::kDownload); },
                      .over = [this](SingleWindowSession&) { return count("USB Driver Connected") >= 2; },
                      .station = this};
  EXPECT_EQ(run_until({}, std::ref(script)), kExitSuccess) << log();
  EXPECT_EQ(count("Start Downloading device"), 1u) << log();
  EXPECT_EQ(count("Download complete."), 1u) << log();
  const std::vector<history::BurnRecord> burned = records();
  ASSERT_EQ(burned.size(), 1u);
  EXPECT_TRUE(burned[0].passed);
  EXPECT_EQ(burned[0].port, 1);
}

// The operator closes the window while its job writes the camera: the job
// is finished first and its record kept with the job's own verdict, and the
// window ends with 38.
TEST_F(Sequences, WindowClosedDuringTheJobKeepsTheJobsRecord) {
  enum class Stage { kIdle, kStarted } stage = Stage::kIdle;
  auto writing = [this, &stage](SingleWindowSession& s) {
    if (stage == Stage::kIdle && logged("USB Driver Connected")) {
      click(s, ids::kDownload);
      stage = Stage::kStarted;
      return false;
    }
    return stage == Stage::kStarted && s.window().timer_running(timers::kProgress);
  };
  EXPECT_EQ(run_until({}, writing), kExitJobRunning) << log();
  const std::vector<history::BurnRecord> burned = records();
  ASSERT_EQ(burned.size(), 1u) << log();
  EXPECT_EQ(burned[0].ending, history::Ending::kFinished);
  EXPECT_TRUE(burned[0].passed) << log();
  EXPECT_EQ(burned[0].exit_code, kExitJobRunning);
  EXPECT_EQ(burned[0].source, history::JobSource::kSingleWindow);
}

// The bench (like a busy bus) may report the removal of the camera's own
// restart during the job only after the job has settled, with the camera back
// on its port: the window lists it again, says nothing of a plug-out, and the
// panel keeps the job's verdict. A stress test waits for that verdict.
TEST_F(Sequences, LateRemovalOfTheBurnedCameraKeepsItsVerdict) {
  enum class Stage { kIdle, kStarted, kSettled, kRemoved } stage = Stage::kIdle;
  int picture_after = 0;
  auto script = [&](SingleWindowSession& s) {
    switch (stage) {
      case Stage::kIdle:
        if (logged("USB Driver Connected")) {
          click(s, ids::kDownload);
          stage = Stage::kStarted;
        }
        return false;
      case Stage::kStarted:
        if (count("USB Driver Connected") >= 2) stage = Stage::kSettled;
        return false;
      case Stage::kSettled:
        EXPECT_EQ(s.window().control(ids::kStatusPanel).picture, pictures::kSuccess) << log();
        s.dialog().on_device_change({.kind = device::DeviceEvent::Kind::kRemoval, .function = {}});
        stage = Stage::kRemoved;
        return false;
      case Stage::kRemoved:
        if (count("USB Driver Connected") < 3) return false;
        picture_after = s.window().control(ids::kStatusPanel).picture;
        return true;
    }
    return false;
  };
  EXPECT_EQ(run_until({}, script), kExitSuccess) << log();
  EXPECT_FALSE(logged("Camera Plug Out")) << log();
  EXPECT_EQ(picture_after, pictures::kSuccess) << log();
}

// After the burn the operator chooses the camera not yet burned; the late
// removal of the burned camera's restart then reaches the window: the
// operator's choice stays selected, so that Download burns that camera.
TEST_F(Sequences, LateRemovalAfterTheOperatorChoseAnotherCameraKeepsTheChoice) {
  plug(2, "k");
  enum class Stage { kIdle, kStarted, kSettled, kRemoved } stage = Stage::kIdle;
  int chosen = -1;
  size_t removed_at = 0;
  auto blank_row = [](SingleWindowSession& s) {
    for (int row = 0; row < s.window().row_count(ids::kCameraList); ++row) {
      if (s.window().cell(ids::kCameraList, row, 0).find("USB Video Device") != std::string::npos) return row;
    }
    return -1;
  };
  auto script = [&](SingleWindowSession& s) {
    switch (stage) {
      case Stage::kIdle:
        if (logged("USB Driver Connected")) {
          click(s, ids::kDownload);
          stage = Stage::kStarted;
        }
        return false;
      case Stage::kStarted:
        if (!logged("Download complete.") || count("USB Driver Connected") < 2 || blank_row(s) < 0) return false;
        chosen = blank_row(s);
        s.window().select_row(ids::kCameraList, chosen);
        click(s, ids::kCameraList);
        stage = Stage::kSettled;
        return false;
      case Stage::kSettled:
        if (!logged("=== Select camera " + std::to_string(chosen) + " : USB Video Device ===")) return false;
        removed_at = log().size();
        s.dialog().on_device_change({.kind = device::DeviceEvent::Kind::kRemoval, .function = {}});
        stage = Stage::kRemoved;
        return false;
      case Stage::kRemoved:
        return log().find("USB Driver Connected", removed_at) != std::string::npos;
    }
    return false;
  };
  EXPECT_EQ(run_until({}, script), kExitSuccess) << log();
  ASSERT_GE(chosen, 0) << log();
  EXPECT_FALSE(logged("Camera Plug Out")) << log();
  const std::string after = log().substr(removed_at);
  EXPECT_NE(after.find("=== Select camera " + std::to_string(chosen) + " : USB Video Device ==="), std::string::npos)
      << after;
}

TEST_F(Sequences, CameraRemovedWhileTheJobEndsLeavesItsEndAsItWas) {
  JobEndScript script{.during_end =
                          [](SingleWindowSession& s) {
                            s.dialog().on_device_change({.kind = device::DeviceEvent::Kind::kRemoval, .function = {}});
                            click(s, ids::kCameraList);
                          },
                      .over = [this](SingleWindowSession&) { return count("USB Driver Connected") >= 2; },
                      .station = this};
  EXPECT_EQ(run_until({}, std::ref(script)), kExitSuccess) << log();
  // The removal reached a window still busy with the job, which misses it as
  // before; the selection clicked meanwhile came after the job's end.
  EXPECT_FALSE(logged("Camera Plug Out")) << log();
  EXPECT_LT(log().find("Download complete."), log().rfind("=== Select camera 0 :")) << log();
  const std::vector<history::BurnRecord> burned = records();
  ASSERT_EQ(burned.size(), 1u);
  EXPECT_TRUE(burned[0].passed);
  EXPECT_EQ(burned[0].port, 1);
}

TEST_F(Sequences, ClosedWhileTheJobEndsTheJobIsStillRecorded) {
  JobEndScript script{.during_end = [](SingleWindowSession& s) { s.request_close(); },
                      .over = [](SingleWindowSession&) { return false; },
                      .station = this};
  EXPECT_EQ(run_until({}, std::ref(script)), kExitSuccess) << log();
  EXPECT_TRUE(logged("Download complete.")) << log();
  const std::vector<history::BurnRecord> burned = records();
  ASSERT_EQ(burned.size(), 1u);
  EXPECT_TRUE(burned[0].passed);
  bool finish_waited = false;
  for (const history::TimelineEntry& entry : burned[0].timeline) finish_waited |= entry.phase == "finish_wait";
  EXPECT_TRUE(finish_waited) << "the job's end pauses no longer count as specified waits";
}

TEST_F(Sequences, ClosedWhileTheListIsRebuiltTheWindowEndsAfterTheRebuild) {
  plug(2, "k");
  bool refreshed = false;
  const int code = run_until({}, [&](SingleWindowSession& s) {
    if (!refreshed && logged("USB Driver Connected")) {
      refreshed = true;
      click(s, ids::kTest);  // the developer's refresh: the list is rebuilt on a worker
      return s.window().row_count(ids::kCameraList) == 0;
    }
    return refreshed;
  });
  EXPECT_EQ(code, kExitListBuilt) << log();
  EXPECT_EQ(count("USB Driver Connected"), 2u) << log();
}

TEST_F(Sequences, AJobWaitsForAnotherStationsRuleFileLockWhileTheWindowRuns) {
  settings("[SETTING]\nBIN=SF.bin\n[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\n");
  env.write_file("home/iSerialNumber.txt", "LINE-****\r\nLINE-0007\r\n");
  // Another station takes a value from the same file (a lock of this
  // process's own is as exclusive as another process's).
  rules::RuleFileLock other_station("iSerialNumber.txt");
  ASSERT_TRUE(other_station.held());
  int ticks_while_locked = 0;
  bool clicked = false;
  const int code = run_until({}, [&](SingleWindowSession& s) {
    if (!clicked) {
      if (logged("USB Driver Connected")) click(s, ids::kDownload), clicked = true;
      return false;
    }
    if (other_station.held()) {
      // The window's own timer keeps running while the job waits.
      if (++ticks_while_locked == 50) {
        EXPECT_FALSE(logged("Start Download...")) << "the job started while the rule file was locked";
        other_station.release();
      }
      return false;
    }
    return logged("Download complete.");
  });
  EXPECT_EQ(code, kExitSuccess) << log();
  EXPECT_EQ(burnbox::testing::TestEnv::read_file(env.home() / "iSerialNumber.txt"), "LINE-****\r\nLINE-0008\r\n");
}

}  // namespace
}  // namespace burnbox::single::testing
