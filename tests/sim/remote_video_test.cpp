#include "sim/remote_video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench_fixture.h"
#include "sim/bench_port.h"
#include "sim/synthetic_video.h"
#include "sim/test_images.h"

namespace burnbox::sim {
namespace {

using testing::BenchTest;

constexpr const char* kToken = "0123456789abcdef0123";
constexpr device::VideoFormat kSmallYuy2{device::kFourccYuy2, 320, 240};

// A bench camera's stream fetched over the filter wire, as the capture pin of
// an emulated filter in another process fetches it.
class RemoteVideoTest : public BenchTest {
 protected:
  void SetUp() override {
    new_bench();
    // A camera streams while it runs its firmware.
    const std::filesystem::path image = env.root() / "camera.bin";
    std::vector<uint8_t> bytes = testing::header_image({0x1B40, 0x3A01, 0x0210}, {"Maker", "Line Cam", "A1"}, 0x10000);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--image", image.string()}), 0);
    port_ = open();
    link_ = std::make_shared<LocalFilterLink>(*port_, kToken);
    ASSERT_EQ(greet(*link_, kToken), kOk);
    BenchListing listing;
    ASSERT_EQ(list_bench(*link_, listing), kOk);
    ASSERT_EQ(listing.inputs.size(), 1u);
    path_ = listing.inputs.front().device_path;
  }
  // The next frame, asked for until the bench has one (or the stream ends).
  Status wait_frame(RemoteVideo& video, uint64_t wanted, device::VideoFrame& out) {
    Status status = kStatusNotReady;
    for (int tries = 0; tries < 400 && status == kStatusNotReady; ++tries) status = video.next_frame(wanted, out);
    return status;
  }

  std::unique_ptr<device::DevicePort> port_;
  std::shared_ptr<LocalFilterLink> link_;
  std::string path_;
};

TEST_F(RemoteVideoTest, FramesArriveInTheFormatAskedWithTheBenchsPicture) {
  auto video = RemoteVideo::open(link_, path_);
  ASSERT_NE(video, nullptr);
  std::vector<device::VideoFormat> formats;
  ASSERT_EQ(video->formats(formats), kOk);
  EXPECT_NE(std::find(formats.begin(), formats.end(), kSmallYuy2), formats.end());
  ASSERT_EQ(video->start(kSmallYuy2), kOk);
  uint64_t wanted = 0;
  for (int i = 0; i < 3; ++i) {
    device::VideoFrame frame;
    ASSERT_EQ(wait_frame(*video, wanted, frame), kOk);
    EXPECT_EQ(frame.format, kSmallYuy2);
    EXPECT_GE(frame.sequence, wanted);
    EXPECT_EQ(frame.data, SyntheticVideo::make_frame(kSmallYuy2, frame.sequence).data);
    wanted = frame.sequence + 1;
  }
  EXPECT_EQ(video->stop(), kOk);
}

TEST_F(RemoteVideoTest, AFormatTheCameraDoesNotHaveIsRefused) {
  auto video = RemoteVideo::open(link_, path_);
  ASSERT_NE(video, nullptr);
  EXPECT_NE(video->start({device::kFourccYuy2, 333, 111}), kOk);
  device::VideoFrame frame;
  EXPECT_EQ(video->next_frame(0, frame), kFail);
}

// Stopped, then started again in another format: a preview closed and opened
// again with the operator's choice.
TEST_F(RemoteVideoTest, AStreamStoppedAndStartedAgainDeliversTheNewFormat) {
  auto video = RemoteVideo::open(link_, path_);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->start({device::kFourccYuy2, 640, 480}), kOk);
  device::VideoFrame frame;
  ASSERT_EQ(wait_frame(*video, 0, frame), kOk);
  ASSERT_EQ(video->stop(), kOk);
  EXPECT_EQ(video->next_frame(0, frame), kFail);
  ASSERT_EQ(video->start(kSmallYuy2), kOk);
  ASSERT_EQ(wait_frame(*video, 0, frame), kOk);
  EXPECT_EQ(frame.format, kSmallYuy2);
}

TEST_F(RemoteVideoTest, AnUnplugEndsTheStreamWithAnError) {
  auto video = RemoteVideo::open(link_, path_);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->start(kSmallYuy2), kOk);
  device::VideoFrame frame;
  ASSERT_EQ(wait_frame(*video, 0, frame), kOk);
  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  static_cast<BenchPort&>(*port_).reload();
  Status status = kOk;
  uint64_t wanted = frame.sequence + 1;
  // Frames the bench made before it noticed may still come.
  for (int tries = 0; tries < 400 && (status == kOk || status == kStatusNotReady); ++tries) {
    status = video->next_frame(wanted, frame);
    if (status == kOk) wanted = frame.sequence + 1;
  }
  EXPECT_EQ(status, kStatusDeviceNotFunctioning);
  std::vector<device::VideoFormat> formats;
  EXPECT_EQ(video->formats(formats), kStatusDeviceNotFunctioning);
}

}  // namespace
}  // namespace burnbox::sim
