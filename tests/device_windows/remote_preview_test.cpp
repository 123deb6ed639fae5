#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "device/windows/com_apartment.h"
#include "device/windows/directshow_video_source.h"
#include "device/windows/video_input_category.h"
#include "support/bench_verb.h"

// Run by scripts/windows-device-e2e.sh through scripts/windows-run.sh BENCH
// -- on a bench whose cameras run their firmware: the filters come from the
// emulated filter's DLL and stream from burnbox-sim ks-serve on Linux.
// Skipped when run without a served bench.
namespace burnbox::device::windows_backend {
namespace {

using namespace std::chrono_literals;

// Frames counted as the preview hands them over.
class FrameCount {
 public:
  VideoSource::FrameCallback callback() {
    return [this](const VideoFrame& frame) {
      {
        std::lock_guard lock(mutex_);
        ++count_;
        last_ = frame.format;
        bytes_ = frame.data.size();
      }
      arrived_.notify_all();
    };
  }
  // Waits (30 s at most) for `count` frames.
  bool wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 30s, [&] { return count_ >= count; });
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  VideoFormat last_format() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  size_t last_bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t count_ = 0;
  VideoFormat last_;
  size_t bytes_ = 0;
};

class RemotePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bench = std::getenv("BURNBOX_TEST_BENCH");
    if (std::getenv("BURNBOX_KS_TOKEN") == nullptr || bench == nullptr) GTEST_SKIP() << "no bench served";
    bench_ = bench;
    ASSERT_EQ(enumerate_video_inputs(entries_), kOk);
  }
  int sim(std::vector<std::string> args) { return burnbox::testing::run_bench_verb(bench_, std::move(args)); }

  ComApartment apartment_;
  std::filesystem::path bench_;
  std::vector<VideoInputEntry> entries_;
};

TEST_F(RemotePreviewTest, EveryServedCameraStreamsTheSizeAskedThroughTheEmulatedFiltersDll) {
  const VideoFormat smallest{kFourccYuy2, 320, 240};
  for (const VideoInputEntry& entry : entries_) {
    SCOPED_TRACE(entry.device_path);
    auto source = DirectShowVideoSource::open(entry);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->set_format(smallest), kOk);
    FrameCount frames;
    ASSERT_EQ(source->start(frames.callback()), kOk);
    EXPECT_TRUE(frames.wait_for(5));
    EXPECT_EQ(source->stop(), kOk);
    EXPECT_EQ(frames.last_format(), smallest);
    EXPECT_EQ(frames.last_bytes(), 320u * 240 * 2);
  }
}

// The multi-camera window previews its ports together.
TEST_F(RemotePreviewTest, TheServedCamerasStreamAtOnceEachInItsOwnGraph) {
  ASSERT_GE(entries_.size(), 2u);
  std::vector<std::unique_ptr<DirectShowVideoSource>> sources;
  std::vector<std::unique_ptr<FrameCount>> frames;
  for (const VideoInputEntry& entry : entries_) {
    sources.push_back(DirectShowVideoSource::open(entry));
    ASSERT_NE(sources.back(), nullptr) << entry.device_path;
    frames.push_back(std::make_unique<FrameCount>());
    ASSERT_EQ(sources.back()->start(frames.back()->callback()), kOk) << entry.device_path;
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_TRUE(frames[i]->wait_for(5)) << entries_[i].device_path;
    EXPECT_EQ(sources[i]->stop(), kOk) << entries_[i].device_path;
  }
}

// Defined last: the cameras (on ports 1 and 2 of scripts/windows-device-e2e.sh's
// preview bench) leave the bench for the rest of the run; the one previewed is
// whichever the system lists first.
TEST_F(RemotePreviewTest, ACameraUnpluggedMidPreviewEndsItWithAnError) {
  ASSERT_FALSE(entries_.empty());
  auto source = DirectShowVideoSource::open(entries_.front());
  ASSERT_NE(source, nullptr);
  FrameCount frames;
  ASSERT_EQ(source->start(frames.callback()), kOk);
  ASSERT_TRUE(frames.wait_for(2));
  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  ASSERT_EQ(sim({"unplug", "--port", "2"}), 0);
  bool ended = false;
  for (auto end = std::chrono::steady_clock::now() + 30s; !ended && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
    ended = source->lost();
  }
  EXPECT_TRUE(ended) << "the preview runs on after the camera left";
  EXPECT_EQ(source->stop(), kStatusDeviceNotFunctioning);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
