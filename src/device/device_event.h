#pragma once

#include <functional>

#include "device/usb_video_function.h"

namespace burnbox::device {

// Arrival or removal of a video function.
struct DeviceEvent {
  enum class Kind { kArrival, kRemoval };
  Kind kind = Kind::kArrival;
  // As the port lists it; at a removal, as it was last seen.
  UsbVideoFunction function;
};

// Called on the port's own thread; windows post the event to their UI thread.
using DeviceEventListener = std::function<void(const DeviceEvent&)>;

}  // namespace burnbox::device
