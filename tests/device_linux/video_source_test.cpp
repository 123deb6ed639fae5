/*
 * Runs the V4L2 video source against a scripted camera instead of the kernel. FakeCamera hands out
 * a set of system calls that the port is built with; tests queue frames, poll reports them as
 * ready, and the dequeue ioctl copies them into the buffers the source has mapped. Its mutex
 * guards the state that the test and the streaming side share. The tests cover opening and
 * formats, streaming until stopped, and preview taking over a claimed interface.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "device/linux/v4l2_video_source.h"
#include "device/windows_device_view.h"
#include "device_linux/station_fixture.h"

namespace burnbox::testing {
namespace {

using device::VideoFormat;
using device::VideoFrame;
using device::linux_backend::SystemCalls;

// No real descriptors stand behind these numbers, so every call that receives them has to be
// answered by the fake.
constexpr int kCaptureFd = 900;
constexpr int kMetadataFd = 901;
// The dequeue copies a frame without comparing sizes, so a test must not queue more than 64 bytes;
// the largest here is 24.
constexpr size_t kBufferBytes = 64;

// A uvcvideo capture node and its metadata node, as the ioctls show them:
// YUYV at 640x480 and 320x240, MJPG at 1280x720; frames queued by the test.
class FakeCamera {
 public:
  // The lambdas keep a pointer to this object, so it must outlive every port and source built with
  // them.
  SystemCalls calls(const std::string& dev_root) {
    SystemCalls c;
    c.open = [this, dev_root](const std::string& path, int) {
      std::lock_guard lock(mutex_);
      opened.push_back(path);
      if (path == dev_root + "/video0") return kCaptureFd;
      if (path == dev_root + "/video1") return kMetadataFd;
      // Failures are returned as a negative errno, here and in the ioctls, rather than as -1 with
      // errno set.
      return -ENOENT;
    };
    c.close = [](int) {};
    c.ioctl = [this](int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); };
    // Undoes the offset given by VIDIOC_QUERYBUF: buffer 1 has offset 4096, and 4096 / 4096 leads
    // back to index 1.
    c.map = [this](int, size_t, off_t offset) -> void* { return memory_[static_cast<size_t>(offset) / 4096].data(); };
    c.unmap = [](void*, size_t) {};
    // The first entry is the camera and is answered from the frame queue; the second is a real
    // descriptor. The lock is released before the real wait, or queue_frame and the ioctls would
    // block for as long as it lasts.
    c.poll = [this](std::span<pollfd> fds, int timeout) {
      {
        std::lock_guard lock(mutex_);
        fds[0].revents = frames_.empty() ? 0 : POLLIN;
        if (fds[0].revents != 0) return 1;
      }
      return ::poll(&fds[1], 1, timeout);  // the stream's own wake-up
    };
    return c;
  }

  // A poll that is already waiting is not woken by this; the frame is noticed at the next call.
  void queue_frame(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(bytes));
  }

  std::vector<std::string> opened;
  bool streaming = false;

 private:
  // Runs under the mutex, which is not recursive, so no case may call queue_frame.
  int ioctl(int fd, unsigned long request, void* argument) {
    std::lock_guard lock(mutex_);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(argument);
        // These flags describe the whole device and are the same for both nodes. Only device_caps
        // tells the capture node from the metadata node, so a source that looked at capabilities
        // alone would accept video1.
        caps->capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        caps->device_caps = (fd == kCaptureFd ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) | V4L2_CAP_STREAMING;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(argument);
        // EINVAL past the last index is how V4L2 ends an enumeration; the frame sizes below end
        // the same way.
        if (description->index >= 2) return -EINVAL;
        description->pixelformat = description->index == 0 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        auto sizes = sizes_of(size->pixel_format);
        if (size->index >= sizes.size()) return -EINVAL;
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete = {sizes[size->index].width, sizes[size->index].height};
        return 0;
      }
      case VIDIOC_G_FMT:
        static_cast<v4l2_format*>(argument)->fmt.pix = format_;
        return 0;
      case VIDIOC_S_FMT: {
        auto& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        auto sizes = sizes_of(pix.pixelformat);
        if (sizes.empty()) return -EINVAL;
        bool exact = false;
        for (const VideoFormat& s : sizes) exact |= s.width == pix.width && s.height == pix.height;
        // An unlisted size is replaced by the first one and still succeeds: MJPG at 320x240
        // becomes 1280x720. The caller has to compare the result with what it asked for.
        if (!exact) pix.width = sizes[0].width, pix.height = sizes[0].height;
        format_ = pix;
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* buffers = static_cast<v4l2_requestbuffers*>(argument);
        // Grants two buffers at most, whatever the count asked for, and forgets those queued
        // before.
        buffers->count = std::min<uint32_t>(buffers->count, memory_.size());
        queued_.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        buffer->length = kBufferBytes;
        buffer->m.offset = buffer->index * 4096;
        return 0;
      }
      case VIDIOC_QBUF:
        queued_.push_back(static_cast<v4l2_buffer*>(argument)->index);
        return 0;
      case VIDIOC_DQBUF: {
        // A dequeue needs both a waiting frame and a free buffer.
        if (frames_.empty() || queued_.empty()) return -EAGAIN;
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        // Buffers are used in the order they were queued. With two of them, a third frame arrives
        // only if the source queues a buffer again after use.
        buffer->index = queued_.front();
        queued_.pop_front();
        std::vector<uint8_t>& frame = frames_.front();
        std::memcpy(memory_[buffer->index].data(), frame.data(), frame.size());
        buffer->bytesused = static_cast<uint32_t>(frame.size());
        buffer->sequence = sequence_++;
        frames_.pop_front();
        return 0;
      }
      case VIDIOC_STREAMON:
        streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        streaming = false;
        return 0;
      default:
        return -ENOTTY;
    }
  }

  static std::vector<VideoFormat> sizes_of(uint32_t pixel_format) {
    // The pixel format is left 0 because callers read only width and height.
    if (pixel_format == V4L2_PIX_FMT_YUYV) return {{0, 640, 480}, {0, 320, 240}};
    if (pixel_format == V4L2_PIX_FMT_MJPEG) return {{0, 1280, 720}};
    return {};
  }

  std::mutex mutex_;
  // The format in force until VIDIOC_S_FMT changes it; the streaming test sets none and expects
  // its frames as YUYV 640x480.
  v4l2_pix_format format_ = [] {
    v4l2_pix_format pix{};
    pix.width = 640;
    pix.height = 480;
    pix.pixelformat = V4L2_PIX_FMT_YUYV;
    return pix;
  }();
  std::array<std::array<uint8_t, kBufferBytes>, 2> memory_{};
  std::deque<uint32_t> queued_;
  std::deque<std::vector<uint8_t>> frames_;
  uint32_t sequence_ = 0;
};

class VideoSourceTest : public StationTest {
 protected:
  std::unique_ptr<device::linux_backend::LinuxDevicePort> make_camera_port() {
    auto m = machine();
    // Must be set before the port is built from the machine.
    m.calls = camera.calls(sysfs.dev_root());
    return std::make_unique<device::linux_backend::LinuxDevicePort>(m);
  }
  FakeCamera camera;
};

TEST_F(VideoSourceTest, OpensTheCaptureNodeOfTheFunctionAndListsItsFormats) {
  auto port = make_camera_port();
  auto source = device::open_video_source(*port, {kCameraPath, "Line Camera"});
  ASSERT_NE(source, nullptr);
  // Only the capture node was opened; the metadata node video1 was not even tried.
  EXPECT_EQ(camera.opened, (std::vector<std::string>{sysfs.dev_root() + "/video0"}));
  EXPECT_EQ(source->formats(),
            (std::vector<VideoFormat>{
                {device::kFourccYuy2, 640, 480}, {device::kFourccYuy2, 320, 240}, {device::kFourccMjpg, 1280, 720}}));
  EXPECT_EQ(source->set_format({device::kFourccYuy2, 320, 240}), kOk);
  EXPECT_EQ(source->current_format(), (VideoFormat{device::kFourccYuy2, 320, 240}));
  // A size the camera does not have is adjusted by the driver: not what was asked.
  EXPECT_EQ(source->set_format({device::kFourccMjpg, 320, 240}), E_FAIL_STATUS);

  int error = 0;
  EXPECT_EQ(
      device::linux_backend::V4l2VideoSource::open(camera.calls(sysfs.dev_root()), sysfs.dev_root() + "/video1", error),
      nullptr);
  EXPECT_EQ(error, ENOTTY);  // the metadata node
}

TEST_F(VideoSourceTest, StreamsQueuedFramesUntilStopped) {
  auto port = make_camera_port();
  auto source = device::open_video_source(*port, {kCameraPath, "Line Camera"});
  ASSERT_NE(source, nullptr);
  // Frame i is 8 * i bytes of value i (8, 16 and 24 bytes), so lost, swapped or cut frames show up
  // in the checks below.
  for (uint8_t i = 1; i <= 3; ++i) camera.queue_frame(std::vector<uint8_t>(8 * i, i));

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<VideoFrame> frames;
  ASSERT_EQ(source->start([&](const VideoFrame& frame) {
    std::lock_guard lock(mutex);
    frames.push_back(frame);
    arrived.notify_all();
  }),
            kOk);
  EXPECT_EQ(source->start([](const VideoFrame&) {}), E_FAIL_STATUS);  // already streaming
  {
    std::unique_lock lock(mutex);
    // The predicate covers frames that came before the wait began; the 30 seconds are only an
    // upper limit.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return frames.size() == 3; }));
  }
  EXPECT_EQ(source->stop(), kOk);
  EXPECT_FALSE(camera.streaming);
  EXPECT_EQ(source->stop(), kFail);  // not running
  // Reads the frames without the lock, which relies on no callback running once stop() has
  // returned.
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].sequence, i);
    EXPECT_EQ(frames[i].format, (VideoFormat{device::kFourccYuy2, 640, 480}));
    EXPECT_EQ(frames[i].data, std::vector<uint8_t>(8 * (i + 1), static_cast<uint8_t>(i + 1)));
  }
}

TEST_F(VideoSourceTest, PreviewTakesTheInterfaceBackFromOurOwnRequests) {
  auto port = make_camera_port();
  auto filter = device::bind_capture_filter(*port, {kCameraPath, "Line Camera"});
  ASSERT_NE(filter, nullptr);
  // The filter is still alive here, so the release counted below does not come from its
  // destruction.
  EXPECT_NE(device::open_video_source(*port, {kCameraPath, "Line Camera"}), nullptr);
  EXPECT_EQ(opener.pipe->releases, 1);

  // The function without a video node has no preview.
  EXPECT_EQ(device::open_video_source(*port, {kTunnelPath, "tunnel"}), nullptr);
}

}  // namespace
}  // namespace burnbox::testing
