#include "camera/capture_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "fake_device_port.h"

namespace burnbox::camera {
namespace {

using device::VideoFormat;
using testing::FakeDevicePort;

// Holds a source's stop, as a camera's stream that takes its time to end,
// until the test lets it end.
struct StopGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  bool stop_entered = false;

  void hold() {
    std::unique_lock lock(mutex);
    stop_entered = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
  }
  bool wait_stop_entered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return stop_entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

struct SourceLog {
  int opened = 0;
  int started = 0;
  int stopped = 0;
  std::vector<VideoFormat> set;
  StopGate gate;
};

// The window thread's queue of posted tasks, run when the test says.
class PostedTasks {
 public:
  CapturePreview::PostToWindow poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      arrived_.notify_all();
    };
  }
  // Waits (generously) for a posted task and runs every one there is.
  bool run_when_posted() {
    std::vector<std::function<void()>> ready;
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return !tasks_.empty(); })) return false;
      ready.swap(tasks_);
    }
    for (auto& task : ready) task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::function<void()>> tasks_;
};

class FakeVideoSource : public device::VideoSource {
 public:
  FakeVideoSource(SourceLog& log, std::vector<VideoFormat> formats, Status start_status, Status stop_status)
      : log_(log), formats_(std::move(formats)), start_status_(start_status), stop_status_(stop_status) {}
  std::vector<VideoFormat> formats() override { return formats_; }
  VideoFormat current_format() override { return current_; }
  Status set_format(const VideoFormat& format) override {
    log_.set.push_back(format);
    current_ = format;
    return kOk;
  }
  Status start(FrameCallback on_frame) override {
    ++log_.started;
    if (start_status_ != kOk) return start_status_;
    on_frame(device::VideoFrame{current_, 1, std::vector<uint8_t>(16, 0x80)});
    return kOk;
  }
  Status stop() override {
    log_.gate.hold();
    ++log_.stopped;
    return stop_status_;
  }

 private:
  SourceLog& log_;
  std::vector<VideoFormat> formats_;
  VideoFormat current_{device::kFourccMjpg, 1280, 720};
  Status start_status_;
  Status stop_status_;
};

class CapturePreviewTest : public ::testing::Test {
 protected:
  CapturePreviewTest() {
    testing::add_usb_camera(port, {.friendly_name = "Bench Camera"});
    path = device::windows_device_path(port.devices[0].function);
    port.sources[path] = [this] {
      ++log.opened;
      return std::make_unique<FakeVideoSource>(log, formats, start_status, stop_status);
    };
    preview.set_owner_area(300, 250);
  }

  // The order of these members matters: preview is built from port, and being last it is destroyed
  // first, while the log its source writes to still exists.
  FakeDevicePort port;
  std::string path;
  SourceLog log;
  std::vector<VideoFormat> formats;
  Status start_status = kOk;
  Status stop_status = kOk;
  CapturePreview preview{port, false, 1029};
};

TEST(PreviewTileTest, TilesFillTheAreaRowByRow) {
  EXPECT_EQ(preview_tile(300, 250, 133, 100, 4, false), (Rect{133, 100, 266, 200}));
  EXPECT_EQ(preview_tile(300, 250, 133, 100, 0, false), (Rect{0, 0, 133, 100}));
  // Index 3 opens the second row, so the 300 wide area counts three columns of 133, although the
  // third would end at 399. Index 4 is then row 1, column 1, with its corner at 133, 100.
  EXPECT_EQ(preview_tile(300, 250, 133, 100, 3, false), (Rect{0, 100, 133, 200}));
  EXPECT_EQ(preview_tile(300, 250, 133, 100, 4, true), (Rect{0, 0, 300, 250}));
  // A tile width of 0 cannot divide the area, so the whole area is used.
  EXPECT_EQ(preview_tile(300, 250, 0, 100, 4, false), (Rect{0, 0, 300, 250}));
}

TEST_F(CapturePreviewTest, AbsentCameraStartsNothingAndSaysSoOnTheFirstTile) {
  EXPECT_FALSE(preview.start_preview("\\\\?\\usb#vid_1b3f&pid_2e02&mi_00#gone#{x}\\global"));
  EXPECT_FALSE(preview.running());
  ASSERT_TRUE(preview.verdict());
  // The number shown is the index plus one. The spelling differs from the "FAILED." of a failed
  // stop, so the text tells which step went wrong.
  EXPECT_EQ(preview.verdict()->text, "No. 1 fAILED");
  EXPECT_EQ(preview.verdict()->colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(preview.verdict()->rect, (Rect{10, 10, 100, 60}));
  EXPECT_EQ(log.opened, 0);
}

TEST_F(CapturePreviewTest, StartShowsFramesAndStopWritesTheVerdict) {
  preview.index = 4;
  ASSERT_TRUE(preview.start_preview(path));
  EXPECT_TRUE(preview.running());
  EXPECT_TRUE(preview.rendered());
  EXPECT_EQ(preview.filter_name(), "Bench Camera");
  EXPECT_EQ(preview.video_rect(), (Rect{133, 100, 266, 200}));
  EXPECT_EQ(preview.frames_received(), 1u);
  ASSERT_TRUE(preview.latest_frame());
  EXPECT_FALSE(preview.verdict());

  EXPECT_TRUE(preview.stop_preview());
  EXPECT_FALSE(preview.running());
  ASSERT_TRUE(preview.verdict());
  EXPECT_EQ(preview.verdict()->text, "No. 5 OK");
  EXPECT_EQ(preview.verdict()->colour, (Rgb{0, 255, 0}));
  // The verdict is inset by 10 from the tile corner at 133, 100 and measures 90 by 50.
  EXPECT_EQ(preview.verdict()->rect, (Rect{143, 110, 233, 160}));
  EXPECT_FALSE(preview.stop_preview());

  ASSERT_TRUE(preview.start_preview(std::nullopt));  // the current camera again
  EXPECT_EQ(log.opened, 2);
}

TEST_F(CapturePreviewTest, StopOfAPreviewThatNeverRanWritesNothing) {
  EXPECT_FALSE(preview.stop_preview());
  EXPECT_FALSE(preview.verdict());
}

TEST_F(CapturePreviewTest, SecondStartStopsTheRunningPreviewFirst) {
  ASSERT_TRUE(preview.start_preview(path));
  ASSERT_TRUE(preview.start_preview(path));
  EXPECT_EQ(log.opened, 2);
  EXPECT_EQ(log.started, 2);
  // One stop for two starts: the first source is stopped by the second start, and the second is
  // still running.
  EXPECT_EQ(log.stopped, 1);
  EXPECT_TRUE(preview.running());
}

TEST_F(CapturePreviewTest, SmallestFormatTakesTheSmallestWidthAndHeight) {
  // The 160 by 120 entry is the smallest of all but is passed over for its pixel format, which
  // leaves 320 by 240.
  formats = {{device::kFourccYuy2, 640, 480},
             {device::kFourccYuy2, 320, 240},
             {device::kFourccMjpg, 1280, 720},
             {device::fourcc('N', 'V', '1', '2'), 160, 120}};
  preview.smallest_format = true;
  ASSERT_TRUE(preview.start_preview(path));
  ASSERT_EQ(log.set.size(), 1u);
  EXPECT_EQ(log.set[0].width, 320u);
  EXPECT_EQ(log.set[0].height, 240u);
  EXPECT_EQ(preview.format()->width, 320u);

  formats = {{device::fourcc('N', 'V', '1', '2'), 160, 120}};
  ASSERT_TRUE(preview.start_preview(path));
  // With no usable format on offer the start still succeeds and set_format is not called, so the
  // log keeps its single entry.
  EXPECT_EQ(log.set.size(), 1u);
}

TEST_F(CapturePreviewTest, FailedRunOrStopIsReportedOnTheTile) {
  start_status = E_FAIL_STATUS;
  EXPECT_FALSE(preview.start_preview(path));
  EXPECT_EQ(preview.verdict()->text, "No. 1 fAILED");
  EXPECT_FALSE(preview.rendered());
  EXPECT_EQ(preview.last_status(), E_FAIL_STATUS);

  start_status = kOk;
  stop_status = E_FAIL_STATUS;
  ASSERT_TRUE(preview.start_preview(path));
  EXPECT_FALSE(preview.stop_preview());
  EXPECT_EQ(preview.verdict()->text, "No. 1 FAILED.");
  EXPECT_EQ(preview.verdict()->colour, (Rgb{255, 0, 0}));
}

TEST_F(CapturePreviewTest, PopupPreviewHasItsOwnWindowAndNoVerdicts) {
  CapturePreview popup(port, true, 0);
  popup.index = 2;
  popup.set_desktop_area(1000, 800);
  EXPECT_FALSE(popup.start_preview("\\\\?\\usb#nothing"));
  // The window is created even though the start failed, and that failure leaves no verdict.
  EXPECT_TRUE(popup.dialog().created);
  EXPECT_FALSE(popup.verdict());
  ASSERT_TRUE(popup.start_preview(path));
  EXPECT_TRUE(popup.dialog().visible);
  EXPECT_EQ(popup.dialog().title, "Camera NO. 03");
  // The window takes tile 2 of the desktop, from 2 * 133 = 266 to 399, while the video rectangle
  // is relative to the window and starts at 0, 0.
  EXPECT_EQ(popup.dialog().rect, (Rect{266, 0, 399, 100}));
  EXPECT_EQ(popup.video_rect(), (Rect{0, 0, 133, 100}));
  EXPECT_TRUE(popup.stop_preview());
  EXPECT_FALSE(popup.dialog().visible);
  EXPECT_FALSE(popup.verdict());
}

// A stop that does not hold the window thread: the verdict and the caller
// hear of it only once the stream has ended, whatever its result.
TEST_F(CapturePreviewTest, StopLaterShowsTheResultOnlyOnceTheStreamHasEnded) {
  struct Case {
    Status stop_status;
    bool stopped;
    const char* verdict;
  };
  for (const Case& c : {Case{kOk, true, "No. 1 OK"}, Case{E_FAIL_STATUS, false, "No. 1 FAILED."}}) {
    stop_status = c.stop_status;
    ASSERT_TRUE(preview.start_preview(path));
    log.gate.open = false;
    log.gate.stop_entered = false;
    PostedTasks window;
    std::vector<bool> heard;
    preview.stop_preview_later(window.poster(), [&](bool stopped) { heard.push_back(stopped); });
    ASSERT_TRUE(log.gate.wait_stop_entered());
    EXPECT_TRUE(preview.stop_pending());
    EXPECT_TRUE(preview.running());
    EXPECT_FALSE(preview.verdict());
    EXPECT_TRUE(heard.empty());

    log.gate.release();
    ASSERT_TRUE(window.run_when_posted());
    EXPECT_FALSE(preview.stop_pending());
    EXPECT_EQ(heard, std::vector<bool>{c.stopped});
    EXPECT_EQ(preview.running(), !c.stopped);
    ASSERT_TRUE(preview.verdict());
    EXPECT_EQ(preview.verdict()->text, c.verdict);
    EXPECT_EQ(preview.last_status(), c.stop_status);
  }
}

TEST_F(CapturePreviewTest, StopLaterOfAPreviewNotRunningAnswersAtOnce) {
  PostedTasks window;
  std::vector<bool> heard;
  preview.stop_preview_later(window.poster(), [&](bool stopped) { heard.push_back(stopped); });
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_FALSE(preview.stop_pending());
  EXPECT_FALSE(preview.verdict());
}

// A start asked for before the stop's report arrives shows that stop's end
// first; its report, arriving late, changes nothing.
TEST_F(CapturePreviewTest, StartWhileAStopIsPendingFinishesThatStopFirst) {
  ASSERT_TRUE(preview.start_preview(path));
  log.gate.open = false;
  PostedTasks window;
  std::vector<bool> heard;
  preview.stop_preview_later(window.poster(), [&](bool stopped) { heard.push_back(stopped); });
  preview.stop_preview_later(window.poster(), [&](bool stopped) { heard.push_back(stopped); });
  ASSERT_TRUE(log.gate.wait_stop_entered());
  log.gate.release();
  ASSERT_TRUE(preview.start_preview(path));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(log.stopped, 1);
  EXPECT_TRUE(preview.running());
  EXPECT_FALSE(preview.verdict());

  ASSERT_TRUE(window.run_when_posted());
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(preview.running());
  EXPECT_FALSE(preview.verdict());
}

// The window closes while its preview's stream is still ending: the report
// that arrives after finds nothing and does nothing.
TEST_F(CapturePreviewTest, PreviewGoneBeforeItsStopsReportDropsIt) {
  PostedTasks window;
  bool heard = false;
  {
    CapturePreview closing{port, false, 1029};
    ASSERT_TRUE(closing.start_preview(path));
    log.gate.open = false;
    closing.stop_preview_later(window.poster(), [&](bool) { heard = true; });
    ASSERT_TRUE(log.gate.wait_stop_entered());
    log.gate.release();
  }
  ASSERT_TRUE(window.run_when_posted());
  EXPECT_FALSE(heard);
  EXPECT_EQ(log.stopped, 1);
}

}  // namespace
}  // namespace burnbox::camera
