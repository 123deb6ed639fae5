/*
 * Runs the camera layer's CapturePreview on an emulated camera through a WindowsDevicePort. The
 * fixture writes an image file, plugs one camera with it, registers the camera and keeps the
 * device path under which it is listed. The tests start a preview by that path, wait for frames
 * where a stream is expected, and read the verdict. They cover a start, stop and new start, and a
 * camera that left before the start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "camera/capture_preview.h"
#include "device/windows/windows_device_port.h"
#include "device/windows_device_view.h"
#include "emulated_bench.h"
#include "sim/test_images.h"
#include "sim/windows/remote_device_topology.h"

namespace burnbox::device::windows_backend {
namespace {

using namespace std::chrono_literals;
using testing::EmulatedBenchTest;

// A machine without USB host controllers, as wine is.
class NoHubDriverIo final : public HubDriverIo {
 public:
  // Since no name opens, a search for hubs through this class finds none; control() fails as well,
  // should it be called.
  Handle open(const std::wstring&) override { return kNoHandle; }
  void close(Handle) override {}
  bool control(Handle, DWORD, std::span<const uint8_t>, std::span<uint8_t>, DWORD&, DWORD& error) override {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
};

// The camera layer's preview of a burned camera, as the single-camera
// window runs it, on the machine's cameras through the Windows port.
class WindowsCapturePreviewTest : public EmulatedBenchTest {
 protected:
  void SetUp() override {
    // The base comes first, because the image is written below the environment's root. The image
    // in turn has to be on disk before the plug names it.
    EmulatedBenchTest::SetUp();
    const std::filesystem::path image = env.root() / "camera.bin";
    std::vector<uint8_t> bytes =
        sim::testing::header_image({0x1B40, 0x3A01, 0x0210}, {"Maker", "Line Cam", "A1"}, 0x10000);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the camera is plugged with it.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(sim({"plug", "--port", "1", "--family", "k", "--image", image.string()}), 0);
    start();
    machine_ = std::make_unique<WindowsDevicePort>(
        std::make_unique<sim::windows_emulation::RemoteDeviceTopology>(link()), std::make_unique<NoHubDriverIo>());
    std::vector<VideoInputDevice> inputs;
    ASSERT_EQ(enumerate_video_inputs(*machine_, inputs), kOk);
    // Exactly one input, so that the path kept below can only be the plugged camera's.
    ASSERT_EQ(inputs.size(), 1u);
    path_ = inputs.front().device_path;
  }
  // Waits (30 s at most: only a stream that does not run fails) for frames.
  static bool frames_arrive(const camera::CapturePreview& preview, uint64_t count) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      if (preview.frames_received() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Previews hold a reference to this port; they are locals of the tests and so end before it.
  std::unique_ptr<WindowsDevicePort> machine_;
  std::string path_;
};

TEST_F(WindowsCapturePreviewTest, AnEmbeddedPreviewShowsTheSmallestFormatThenItsVerdict) {
  camera::CapturePreview preview(*machine_, false, 1029);
  preview.set_owner_area(300, 250);
  // Set before the start, which is when the stream's format is chosen.
  preview.smallest_format = true;
  ASSERT_TRUE(preview.start_preview(path_));
  EXPECT_TRUE(preview.running());
  // Waiting first makes sure that there is a latest frame to look at below.
  ASSERT_TRUE(frames_arrive(preview, 3));
  const VideoFormat smallest{kFourccYuy2, 320, 240};
  EXPECT_EQ(preview.format(), smallest);
  std::optional<VideoFrame> frame = preview.latest_frame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->format, smallest);
  // YUY2 takes two bytes per pixel, so 320 by 240 makes 153600 bytes.
  EXPECT_EQ(frame->data.size(), 320u * 240 * 2);
  ASSERT_TRUE(preview.stop_preview());
  ASSERT_TRUE(preview.verdict().has_value());
  EXPECT_EQ(preview.verdict()->text, "No. 1 OK");
  // Started again after its stop: a new graph, frames again.
  const uint64_t before = preview.frames_received();
  // `before` was read while the preview was stopped, so the two frames beyond it must come from
  // this second start.
  ASSERT_TRUE(preview.start_preview(path_));
  EXPECT_TRUE(frames_arrive(preview, before + 2));
  EXPECT_TRUE(preview.stop_preview());
}

TEST_F(WindowsCapturePreviewTest, ACameraUnpluggedBeforeTheStartIsNotPreviewed) {
  // path_ comes from the listing made in SetUp, so the start below is given the path of a camera
  // that is no longer there.
  ASSERT_EQ(sim({"unplug", "--port", "1"}), 0);
  register_again();
  camera::CapturePreview preview(*machine_, false, 1029);
  preview.set_owner_area(300, 250);
  EXPECT_FALSE(preview.start_preview(path_));
  EXPECT_FALSE(preview.running());
  ASSERT_TRUE(preview.verdict().has_value());
  // The failed start leaves a verdict without a stop. The text is compared letter for letter, its
  // case included.
  EXPECT_EQ(preview.verdict()->text, "No. 1 fAILED");
}

}  // namespace
}  // namespace burnbox::device::windows_backend
