/*
 * Feeds a callback with generated frames from a worker thread for as long as one camera instance
 * runs its firmware image. Each round takes a camera snapshot, which also carries out a due
 * restart, then builds a frame and sleeps. The format is read again under the mutex for each
 * frame, so a change takes effect in mid-stream.
 */
#include "sim/synthetic_video.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "base/discard.h"

namespace burnbox::sim {
namespace {

const device::VideoFormat kFormats[] = {
    {device::kFourccYuy2, 640, 480},
    {device::kFourccYuy2, 320, 240},
    {device::kFourccMjpg, 1280, 720},
};

// Y, U, V of eight colour bars.
constexpr uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                 {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

}  // namespace

SyntheticVideo::SyntheticVideo(std::shared_ptr<SimCamera> camera, uint64_t generation)
    : camera_(std::move(camera)), generation_(generation), format_(kFormats[0]) {}

// The thread must be joined here, since destroying a joinable std::thread ends the process.
SyntheticVideo::~SyntheticVideo() { discard(stop(), "stopping a synthetic stream cannot fail"); }

std::vector<device::VideoFormat> SyntheticVideo::formats() { return {std::begin(kFormats), std::end(kFormats)}; }

device::VideoFormat SyntheticVideo::current_format() {
  std::lock_guard lock(mutex_);
  return format_;
}

Status SyntheticVideo::set_format(const device::VideoFormat& format) {
  if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats)) return E_FAIL_STATUS;
  std::lock_guard lock(mutex_);
  format_ = format;
  return kOk;
}

device::VideoFrame SyntheticVideo::make_frame(const device::VideoFormat& format, uint64_t sequence) {
  device::VideoFrame frame;
  frame.format = format;
  frame.sequence = sequence;
  if (format.fourcc != device::kFourccYuy2) {
    // A compressed frame: start and end markers around a comment with the number.
    std::string note = "bench frame " + std::to_string(sequence);
    // The segment length counts its own two bytes: "bench frame 7" has 13 characters, giving 0x0F.
    // Even a 20-digit number gives 34, so the high byte stays 0.
    frame.data = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, static_cast<uint8_t>(note.size() + 2)};
    frame.data.insert(frame.data.end(), note.begin(), note.end());
    frame.data.insert(frame.data.end(), {0xFF, 0xD9});
    return frame;
  }
  frame.data.resize(static_cast<size_t>(format.width) * format.height * 2);
  // Four pixels per frame: at width 640 the bar is back at 0 after 160 frames.
  uint32_t moving = static_cast<uint32_t>(sequence * 4 % format.width);
  for (uint32_t y = 0; y < format.height; ++y) {
    uint8_t* row = frame.data.data() + static_cast<size_t>(y) * format.width * 2;
    for (uint32_t x = 0; x < format.width; x += 2) {
      // At width 640, x = 100 gives bar 1 and the last pair, x = 638, gives bar 7, so the index
      // stays in range.
      const uint8_t* bar = kBars[x * 8 / format.width];
      uint8_t luma = (x >= moving && x < moving + 8) ? 255 : bar[0];
      row[2 * x] = luma;
      row[2 * x + 1] = bar[1];
      row[2 * x + 2] = luma;
      row[2 * x + 3] = bar[2];
    }
  }
  return frame;
}

// A stream that ended by itself leaves running_ set, so stop() must join the old thread before
// another start succeeds.
Status SyntheticVideo::start(FrameCallback on_frame) {
  if (running_.exchange(true)) return E_FAIL_STATUS;
  thread_ = std::thread([this, cb = std::move(on_frame)] { run(cb); });
  return kOk;
}

// Waits for the current callback and sleep to finish, so it must not be called from the callback
// itself.
Status SyntheticVideo::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  return kOk;
}

void SyntheticVideo::run(FrameCallback on_frame) {
  uint64_t sequence = 0;
  while (running_) {
    auto snapshot = camera_->snapshot(clock::now());
    if (!snapshot.present || snapshot.generation != generation_ || snapshot.state != BootState::kImage) {
      ended_ = true;
      break;
    }
    on_frame(make_frame(current_format(), sequence++));
    auto wait =
        std::max<clock::Duration>(clock::scaled(std::chrono::microseconds(33333)), std::chrono::milliseconds(2));
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace burnbox::sim
