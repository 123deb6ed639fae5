#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "device/windows/directshow_video_source.h"
#include "emulated_bench.h"
#include "sim/synthetic_video.h"
#include "sim/test_images.h"

namespace burnbox::device::windows_backend {
namespace {

using namespace std::chrono_literals;
using testing::EmulatedBenchTest;

constexpr VideoFormat kSmallYuy2{kFourccYuy2, 320, 240};
constexpr VideoFormat kLargeYuy2{kFourccYuy2, 640, 480};

// The frames a preview hands over, on the stream's thread.
class FrameLog {
 public:
  VideoSource::FrameCallback callback() {
    return [this](const VideoFrame& frame) {
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
      }
      arrived_.notify_all();
    };
  }
  // Waits (30 s at most: only a stream that does not run fails) for `count`.
  bool wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 30s, [&] { return frames_.size() >= count; });
  }
  std::vector<VideoFrame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<VideoFrame> frames_;
};

// The bench's picture: one of its numbered frames in that format.
bool is_bench_picture(const VideoFrame& frame) {
  for (uint64_t n = 0; n < frame.format.width / 4; ++n) {
    if (sim::SyntheticVideo::make_frame(frame.format, n).data == frame.data) return true;
  }
  return false;
}

// Waits (30 s at most) for the stream to end by itself.
bool ends(DirectShowVideoSource& source) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    if (source.lost()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return source.lost();
}

// A camera running its firmware, registered as a video input whose emulated
// filter has a capture pin streaming the bench's video.
class DirectShowPreviewTest : public EmulatedBenchTest {
 protected:
  void SetUp() override {
    EmulatedBenchTest::SetUp();
    const std::filesystem::path image = env.root() / "camera.bin";
    std::vector<uint8_t> bytes =
        sim::testing::header_image({0x1B40, 0x3A01, 0x0210}, {"Maker", "Line Cam", "A1"}, 0x10000);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--image", image.string()}), 0);
    start();
  }
  std::unique_ptr<DirectShowVideoSource> open_camera() {
    std::vector<VideoInputEntry> entries;
    EXPECT_EQ(enumerate_video_inputs(entries), kOk);
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? nullptr : DirectShowVideoSource::open(entries.front());
  }
  void unplug() {
    ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
    port().reload();
  }
};

TEST_F(DirectShowPreviewTest, FramesArriveWithTheSizeAndFormatAskedAndTheBenchsPicture) {
  auto source = open_camera();
  ASSERT_NE(source, nullptr);
  std::vector<VideoFormat> formats = source->formats();
  EXPECT_EQ(formats, (std::vector<VideoFormat>{kLargeYuy2, kSmallYuy2, {kFourccMjpg, 1280, 720}}));
  ASSERT_EQ(source->set_format(kSmallYuy2), kOk);
  EXPECT_EQ(source->current_format(), kSmallYuy2);
  FrameLog log;
  ASSERT_EQ(source->start(log.callback()), kOk);
  ASSERT_TRUE(log.wait_for(3));
  EXPECT_EQ(source->stop(), kOk);
  std::vector<VideoFrame> frames = log.frames();
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].format, kSmallYuy2);
    EXPECT_EQ(frames[i].sequence, i);
    EXPECT_EQ(frames[i].data.size(), 320u * 240 * 2);
    EXPECT_TRUE(is_bench_picture(frames[i]));
  }
}

TEST_F(DirectShowPreviewTest, NoFrameComesAfterTheStopAndASecondStartTakesTheNewFormat) {
  auto source = open_camera();
  ASSERT_NE(source, nullptr);
  FrameLog first;
  ASSERT_EQ(source->start(first.callback()), kOk);
  EXPECT_EQ(source->set_format(kSmallYuy2), kStatusNotReady) << "the format changed while it streams";
  ASSERT_TRUE(first.wait_for(2));
  ASSERT_EQ(source->stop(), kOk);
  const size_t at_stop = first.count();
  EXPECT_EQ(first.frames().front().format, kLargeYuy2);

  ASSERT_EQ(source->set_format(kSmallYuy2), kOk);
  FrameLog second;
  ASSERT_EQ(source->start(second.callback()), kOk);
  ASSERT_TRUE(second.wait_for(2));
  EXPECT_EQ(second.frames().front().format, kSmallYuy2);
  EXPECT_EQ(source->stop(), kOk);
  EXPECT_EQ(first.count(), at_stop);
  EXPECT_EQ(source->stop(), kFail) << "a stop of a stopped preview";
}

TEST_F(DirectShowPreviewTest, AFormatTheCameraDoesNotHaveIsRefused) {
  auto source = open_camera();
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source->set_format({kFourccYuy2, 333, 111}), kOk);
  EXPECT_EQ(source->current_format(), kLargeYuy2);
}

TEST_F(DirectShowPreviewTest, AnUnplugMidPreviewEndsItAndTheStopSaysTheCameraFailed) {
  auto source = open_camera();
  ASSERT_NE(source, nullptr);
  FrameLog log;
  ASSERT_EQ(source->start(log.callback()), kOk);
  ASSERT_TRUE(log.wait_for(2));
  unplug();
  ASSERT_TRUE(ends(*source)) << "the preview runs on after the camera left";
  const size_t at_end = log.count();
  EXPECT_EQ(source->stop(), kStatusDeviceNotFunctioning);
  EXPECT_EQ(log.count(), at_end);
  // Started again, it finds no camera to stream from: it fails at once or
  // ends with the same error, without a frame.
  FrameLog again;
  if (source->start(again.callback()) == kOk) {
    EXPECT_TRUE(ends(*source));
    EXPECT_EQ(source->stop(), kStatusDeviceNotFunctioning);
  }
  EXPECT_EQ(again.count(), 0u);
}

TEST_F(DirectShowPreviewTest, APreviewDroppedWhileItStreamsStopsItsGraph) {
  auto source = open_camera();
  ASSERT_NE(source, nullptr);
  FrameLog log;
  ASSERT_EQ(source->start(log.callback()), kOk);
  ASSERT_TRUE(log.wait_for(1));
  source.reset();
  const size_t at_end = log.count();
  // A second preview of the same camera streams: the first let it go.
  auto next = open_camera();
  ASSERT_NE(next, nullptr);
  FrameLog more;
  ASSERT_EQ(next->start(more.callback()), kOk);
  EXPECT_TRUE(more.wait_for(1));
  EXPECT_EQ(next->stop(), kOk);
  EXPECT_EQ(log.count(), at_end);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
