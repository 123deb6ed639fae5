/*
 * Feeds one camera's frames from the stream's thread to the session's thread, keeping a single
 * frame between them. start() opens a source and hands it a callback; on_frame() overwrites
 * newest_ under mutex_ and wakes next_frame(), which copies it out. Frames that come faster than
 * they are fetched are lost.
 */
#include "sim/video_feed.h"

#include <algorithm>

#include "base/discard.h"
#include "device/windows_device_view.h"
#include "sim/synthetic_video.h"

namespace burnbox::sim {

VideoFeed::VideoFeed(device::DevicePort& port, std::string device_path)
    : port_(port), device_path_(std::move(device_path)) {}

VideoFeed::~VideoFeed() { discard(stop(), "the feed ends with its session: nobody is left to hear a failed stop"); }

std::unique_ptr<device::VideoSource> VideoFeed::open_source() {
  return device::open_video_source(port_, {.device_path = device_path_, .friendly_name = ""});
}

Status VideoFeed::formats(std::vector<device::VideoFormat>& out) {
  out.clear();
  std::unique_ptr<device::VideoSource> source = open_source();
  if (!source) return kStatusDeviceNotFunctioning;
  out = source->formats();
  return kOk;
}

Status VideoFeed::start(const device::VideoFormat& format) {
  if (source_) return kStatusNotReady;
  std::unique_ptr<device::VideoSource> source = open_source();
  if (!source) return kStatusDeviceNotFunctioning;
  if (Status status = source->set_format(format); status != kOk) return status;
  {
    std::lock_guard lock(mutex_);
    // A frame left from an earlier stream, say number 40, would satisfy a wait for number 1. It
    // goes before the source starts, since the first new frame may come at once.
    newest_.reset();
  }
  if (Status status = source->start([this](const device::VideoFrame& frame) { on_frame(frame); }); status != kOk) {
    return status;
  }
  // Null for a source of another kind: ended() then stays false, and next_frame() gives up only by
  // its patience.
  bench_stream_ = dynamic_cast<const SyntheticVideo*>(source.get());
  source_ = std::move(source);
  return kOk;
}

void VideoFeed::on_frame(const device::VideoFrame& frame) {
  {
    std::lock_guard lock(mutex_);
    newest_ = frame;
  }
  arrived_.notify_all();
}

bool VideoFeed::ended() const { return bench_stream_ != nullptr && bench_stream_->ended(); }

Status VideoFeed::next_frame(uint64_t wanted, std::chrono::milliseconds patience, device::VideoFrame& out) {
  if (!source_) return kFail;
  std::unique_lock lock(mutex_);
  // The stream's end is not announced: it is looked at between waits.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  const auto slice = std::min<std::chrono::milliseconds>(patience, std::chrono::milliseconds(5));
  while (!newest_ || newest_->sequence < wanted) {
    if (ended()) return kStatusDeviceNotFunctioning;
    if (std::chrono::steady_clock::now() >= deadline) return kStatusNotReady;
    arrived_.wait_for(lock, slice);
  }
  out = *newest_;
  return kOk;
}

Status VideoFeed::stop() {
  if (!source_) return kOk;
  // Called without mutex_, which a frame still arriving needs in on_frame().
  Status status = source_->stop();
  source_.reset();
  bench_stream_ = nullptr;
  return status;
}

}  // namespace burnbox::sim
