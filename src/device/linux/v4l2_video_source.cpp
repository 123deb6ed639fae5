#include "device/linux/v4l2_video_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/discard.h"
#include "base/trace.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

constexpr uint32_t kBufferCount = 4;

uint32_t device_caps(const v4l2_capability& caps) {
  // `capabilities` describes the whole physical device, which may have several nodes;
  // `device_caps`, when flagged as present, describes the opened node alone.
  return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
}

void add_size(std::vector<VideoFormat>& out, uint32_t fourcc, uint32_t width, uint32_t height) {
  VideoFormat format{fourcc, width, height};
  for (const VideoFormat& known : out) {
    if (known == format) return;
  }
  out.push_back(format);
}

}  // namespace

uint32_t fourcc_from_v4l2(uint32_t pixel_format) {
  return pixel_format == V4L2_PIX_FMT_YUYV ? kFourccYuy2 : pixel_format;
}

uint32_t v4l2_from_fourcc(uint32_t fourcc) { return fourcc == kFourccYuy2 ? V4L2_PIX_FMT_YUYV : fourcc; }

std::unique_ptr<V4l2VideoSource> V4l2VideoSource::open(const SystemCalls& calls, const std::string& node, int& error) {
  // Non-blocking, so that dequeuing without a ready buffer returns EAGAIN instead of holding the
  // capture thread where the wake-up cannot reach it.
  int fd = calls.open(node, O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    error = -fd;
    return nullptr;
  }
  v4l2_capability caps{};
  int result = calls.ioctl(fd, VIDIOC_QUERYCAP, &caps);
  uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  if (result < 0 || (device_caps(caps) & wanted) != wanted) {
    calls.close(fd);
    error = result < 0 ? -result : ENOTTY;
    return nullptr;
  }
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    // Saved before the close, which may overwrite errno.
    error = errno;
    calls.close(fd);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<V4l2VideoSource>(new V4l2VideoSource(calls, fd, wake_fd));
}

V4l2VideoSource::~V4l2VideoSource() {
  {
    std::lock_guard lock(mutex_);
    discard(stop_locked(), "closing anyway: nothing is left to report a failed stop to");
  }
  calls_.close(fd_);
  ::close(wake_fd_);
}

std::vector<VideoFormat> V4l2VideoSource::formats() {
  std::lock_guard lock(mutex_);
  std::vector<VideoFormat> out;
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc description{};
    description.index = i;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The driver ends the list by failing the first index past it; any other error ends it too.
    if (calls_.ioctl(fd_, VIDIOC_ENUM_FMT, &description) < 0) break;
    uint32_t fourcc = fourcc_from_v4l2(description.pixelformat);
    for (uint32_t j = 0;; ++j) {
      v4l2_frmsizeenum size{};
      size.index = j;
      // The driver needs its own pixel format code here, not the converted fourcc.
      size.pixel_format = description.pixelformat;
      if (calls_.ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add_size(out, fourcc, size.discrete.width, size.discrete.height);
        continue;
      }
      // A range: its two ends stand for it.
      add_size(out, fourcc, size.stepwise.min_width, size.stepwise.min_height);
      // If both ends are equal, add_size drops the second. The range is one entry, so there is no
      // further index to ask for.
      add_size(out, fourcc, size.stepwise.max_width, size.stepwise.max_height);
      break;
    }
  }
  return out;
}

VideoFormat V4l2VideoSource::current_format() {
  std::lock_guard lock(mutex_);
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (calls_.ioctl(fd_, VIDIOC_G_FMT, &format) < 0) return {};
  return {fourcc_from_v4l2(format.fmt.pix.pixelformat), format.fmt.pix.width, format.fmt.pix.height};
}

Status V4l2VideoSource::set_format(const VideoFormat& wanted) {
  std::lock_guard lock(mutex_);
  if (streaming_) return kStatusNotReady;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Starting from the current format keeps the driver's values in the fields not set below.
  if (int result = calls_.ioctl(fd_, VIDIOC_G_FMT, &format); result < 0) return status_from_errno(-result);
  format.fmt.pix.pixelformat = v4l2_from_fourcc(wanted.fourcc);
  format.fmt.pix.width = wanted.width;
  format.fmt.pix.height = wanted.height;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  if (int result = calls_.ioctl(fd_, VIDIOC_S_FMT, &format); result < 0) return status_from_errno(-result);
  // VIDIOC_S_FMT writes the format actually chosen back into the struct, so success of the call
  // alone does not mean the wanted one was taken.
  VideoFormat taken{fourcc_from_v4l2(format.fmt.pix.pixelformat), format.fmt.pix.width, format.fmt.pix.height};
  return taken == wanted ? kOk : E_FAIL_STATUS;
}

Status V4l2VideoSource::map_buffers() {
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (int result = calls_.ioctl(fd_, VIDIOC_REQBUFS, &request); result < 0) return status_from_errno(-result);
  // The driver may grant a different number than requested, so the loop follows the returned
  // count.
  if (request.count == 0) return E_FAIL_STATUS;
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (int result = calls_.ioctl(fd_, VIDIOC_QUERYBUF, &buffer); result < 0) return status_from_errno(-result);
    void* address = calls_.map(fd_, buffer.length, static_cast<off_t>(buffer.m.offset));
    if (address == nullptr) return E_FAIL_STATUS;
    // Recorded before queuing, so that unmap_buffers also releases this mapping if the next call
    // fails.
    buffers_.push_back({address, buffer.length});
    // A buffer must be queued before the driver can fill it.
    if (int result = calls_.ioctl(fd_, VIDIOC_QBUF, &buffer); result < 0) return status_from_errno(-result);
  }
  return kOk;
}

void V4l2VideoSource::unmap_buffers() {
  // Mappings go first, because a driver may refuse to free buffers that are still mapped. The
  // request that follows has a count of 0, which frees them.
  for (const MappedBuffer& buffer : buffers_) calls_.unmap(buffer.address, buffer.length);
  buffers_.clear();
  v4l2_requestbuffers release{};
  release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  release.memory = V4L2_MEMORY_MMAP;
  calls_.ioctl(fd_, VIDIOC_REQBUFS, &release);
}

Status V4l2VideoSource::start(FrameCallback on_frame) {
  std::lock_guard lock(mutex_);
  if (streaming_) return E_FAIL_STATUS;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (int result = calls_.ioctl(fd_, VIDIOC_G_FMT, &format); result < 0) return status_from_errno(-result);
  // Taken once for the whole stream: set_format refuses to change the format while streaming_ is
  // set.
  VideoFormat streamed{fourcc_from_v4l2(format.fmt.pix.pixelformat), format.fmt.pix.width, format.fmt.pix.height};
  Status status = map_buffers();
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (status == kOk) {
    if (int result = calls_.ioctl(fd_, VIDIOC_STREAMON, &type); result < 0) status = status_from_errno(-result);
  }
  if (status != kOk) {
    // Also handles a partly completed map_buffers, since only recorded mappings are undone.
    unmap_buffers();
    return status;
  }
  streaming_ = true;
  thread_ = std::thread([this, on_frame = std::move(on_frame), streamed] { capture(on_frame, streamed); });
  return kOk;
}

// Runs on the stream's thread. Returning early on an error leaves streaming_ set and the thread
// joinable, so stop() is still needed before another start().
void V4l2VideoSource::capture(FrameCallback on_frame, VideoFormat format) {
  while (true) {
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    // Waits without a timeout; when no frames come, the eventfd is what lets stop() end the wait.
    int ready = calls_.poll(fds, -1);
    if (ready == -EINTR) continue;
    // Checked before the frame, so a stop wins even when a buffer is ready too.
    if (ready < 0 || fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      trace("video stream ended: the device reports an error\n");
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    int result = calls_.ioctl(fd_, VIDIOC_DQBUF, &buffer);
    if (result == -EAGAIN) continue;
    if (result < 0 || buffer.index >= buffers_.size()) return;
    VideoFrame frame;
    frame.format = format;
    frame.sequence = buffer.sequence;
    const auto* bytes = static_cast<const uint8_t*>(buffers_[buffer.index].address);
    // Limits the copy to the mapping, whatever byte count the driver reports.
    size_t used = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
    // The frame owns a copy, because the driver may overwrite the buffer once it is requeued.
    frame.data.assign(bytes, bytes + used);
    if (on_frame) on_frame(frame);
    if (calls_.ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return;
  }
}

Status V4l2VideoSource::stop() {
  std::lock_guard lock(mutex_);
  return stop_locked();
}

Status V4l2VideoSource::stop_locked() {
  if (!streaming_) return kFail;
  // An eventfd takes writes of eight bytes and adds the value to its counter, which makes it
  // readable.
  uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) trace("video stream: wake-up failed\n");
  // Joining with the mutex held works because capture() never locks it. It must come before
  // unmapping, as the thread may still be copying from a buffer.
  thread_.join();
  uint64_t drained = 0;
  // Reading resets the counter to 0; a leftover value would end the next stream's thread at its
  // first poll.
  if (::read(wake_fd_, &drained, sizeof drained) < 0) drained = 0;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  int result = calls_.ioctl(fd_, VIDIOC_STREAMOFF, &type);
  // Cleanup runs even if VIDIOC_STREAMOFF failed, so the source counts as stopped and only the
  // status tells of the failure.
  unmap_buffers();
  streaming_ = false;
  return result < 0 ? status_from_errno(-result) : kOk;
}

}  // namespace burnbox::device::linux_backend
