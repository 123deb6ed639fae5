#pragma once

#include <map>
#include <optional>
#include <string>

#include "device/device_event.h"
#include "device/linux/usb_function_id.h"

namespace burnbox::device::linux_backend {

// What the backend reads of a kernel device event.
struct Uevent {
  std::string action;                             // "add", "remove", "bind", ...
  std::string subsystem;                          // "usb"
  std::string devtype;                            // "usb_interface"
  std::string sysname;                            // "1-4.2:1.0"
  std::map<std::string, std::string> properties;  // PRODUCT, INTERFACE, ...
};

// The arrival or removal of a video function that an event reports, with the
// function's ids from the event alone (sysfs is gone at removal). Drivers
// binding and unbinding (our own detaching among them) are no such event.
struct VideoFunctionEvent {
  DeviceEvent::Kind kind = DeviceEvent::Kind::kArrival;
  std::string interface_name;
  UsbFunctionId id;  // composite unless known otherwise
};
std::optional<VideoFunctionEvent> video_function_event(const Uevent& event);

}  // namespace burnbox::device::linux_backend
