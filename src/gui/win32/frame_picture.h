#pragma once

#include <cstdint>
#include <vector>

#include "device/video_source.h"

namespace burnbox::gui::win32 {

// A preview frame as the window draws it: 32-bit BGRX pixels, top row first,
// already at the size of the tile it goes to.
struct FramePicture {
  int width = 0;
  int height = 0;
  uint64_t sequence = 0;
  std::vector<uint32_t> pixels;
};

// The size a frame of `frame_width` x `frame_height` takes in an area of
// `area_width` x `area_height`, its shape kept; 0 x 0 when either is empty.
void fit_picture(int frame_width, int frame_height, int area_width, int area_height, int& width, int& height);

// `frame` scaled to `width` x `height`: YUY2 converted, MJPG decoded (through
// the system's imaging component, on the calling thread, which must have
// COM); an empty picture for any other format or a short buffer.
FramePicture frame_picture(const device::VideoFrame& frame, int width, int height);

}  // namespace burnbox::gui::win32
