#pragma once

#include <functional>
#include <string>

namespace burnbox::device {

// Arrival or removal of a video capture device interface.
struct DeviceEvent {
  enum class Kind { kArrival, kRemoval };
  Kind kind = Kind::kArrival;
  std::string device_path;  // Windows form, as VideoInputDevice::device_path
};

// Called on the port's own thread; windows post the event to their UI thread.
using DeviceEventListener = std::function<void(const DeviceEvent&)>;

}  // namespace burnbox::device
