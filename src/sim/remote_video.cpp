/*
 * Drives a bench camera's video stream through request and answer messages on a filter link.
 * open() trades a device path for a handle, which every later request carries and the destructor
 * gives back with a close request. Formats, start, frames and stop are each one exchange, and a
 * lost link or an answer of the wrong length is reported as kStatusDeviceNotFunctioning.
 */
#include "sim/remote_video.h"

#include "sim/filter_wire.h"

namespace burnbox::sim {
namespace {

using wire::Operation;
using wire::Reader;
using wire::Writer;

Writer request(Operation operation, uint32_t handle) {
  // The chained calls return a reference to the temporary Writer, so std::move is needed to move
  // its body out instead of copying it.
  return std::move(Writer().u8(static_cast<uint8_t>(operation)).u32(handle));
}

}  // namespace

std::unique_ptr<RemoteVideo> RemoteVideo::open(std::shared_ptr<FilterLink> link, const std::string& device_path) {
  std::optional<std::vector<uint8_t>> answer =
      link->exchange(Writer().u8(static_cast<uint8_t>(Operation::kOpen)).text(device_path).body());
  if (!answer) return nullptr;
  Reader in(*answer);
  Status status = in.status();
  uint32_t handle = in.u32();
  (void)in.u8();  // the interfaces of the filter: the stream needs none of them
  // Only a complete kOk answer yields an object, so the destructor always has a handle the bench
  // gave out.
  if (status != kOk || !in.at_end()) return nullptr;
  return std::unique_ptr<RemoteVideo>(new RemoteVideo(std::move(link), handle));
}

RemoteVideo::~RemoteVideo() {
  // The bench stops the stream with the handle, and forgets both with the
  // session anyway.
  (void)link_->exchange(Writer().u8(static_cast<uint8_t>(Operation::kClose)).u32(handle_).body());
}

Status RemoteVideo::formats(std::vector<device::VideoFormat>& out) {
  out.clear();
  std::optional<std::vector<uint8_t>> answer = link_->exchange(request(Operation::kVideoFormats, handle_).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  // The count is read whatever the status, so an answer holding a bare error status fails the
  // reader and ends as kStatusDeviceNotFunctioning.
  uint32_t count = in.u32();
  // Checking ok() ends the loop at the first short read, however large the claimed count.
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    device::VideoFormat format;
    format.fourcc = in.u32();
    format.width = in.u32();
    format.height = in.u32();
    out.push_back(format);
  }
  if (!in.at_end()) {
    // Drops the formats already collected, including a partly zero one from the read that failed.
    out.clear();
    return kStatusDeviceNotFunctioning;
  }
  return status;
}

Status RemoteVideo::start(const device::VideoFormat& format) {
  Writer out = request(Operation::kVideoStart, handle_);
  out.u32(format.fourcc).u32(format.width).u32(format.height);
  std::optional<std::vector<uint8_t>> answer = link_->exchange(out.body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  return in.at_end() ? status : kStatusDeviceNotFunctioning;
}

Status RemoteVideo::next_frame(uint64_t wanted, device::VideoFrame& out) {
  Writer ask = request(Operation::kVideoFrame, handle_);
  ask.u32(static_cast<uint32_t>(wanted));
  std::optional<std::vector<uint8_t>> answer = link_->exchange(ask.body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  // Without a frame the answer is the status alone, and `out` keeps its earlier contents.
  if (status != kOk) return in.at_end() ? status : kStatusDeviceNotFunctioning;
  // The fields go straight into `out` before the length check below, so the frame is valid only
  // when kOk is returned.
  out.format.fourcc = in.u32();
  out.format.width = in.u32();
  out.format.height = in.u32();
  out.sequence = in.u32();
  out.data = in.bytes();
  return in.at_end() ? kOk : kStatusDeviceNotFunctioning;
}

Status RemoteVideo::stop() {
  std::optional<std::vector<uint8_t>> answer = link_->exchange(request(Operation::kVideoStop, handle_).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  return in.at_end() ? status : kStatusDeviceNotFunctioning;
}

}  // namespace burnbox::sim
