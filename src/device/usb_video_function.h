#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/guid.h"
#include "device/device_record.h"

namespace burnbox::device {

// An extension unit of a video-control interface, as its descriptors list it.
struct ExtensionUnitInfo {
  uint8_t unit_id = 0;
  Guid guid;
  friend bool operator==(const ExtensionUnitInfo&, const ExtensionUnitInfo&) = default;
};

// One USB video function (a video-control interface) as a backend finds it:
// where it is plugged in, what its descriptors say, and the names the system
// gives this plug-in of it. Every backend fills it its own way; the ids the
// settings, the port memory and -HWID match are computed from it
// (device/windows_device_view.h).
struct UsbVideoFunction {
  // The backend's own handle of the function, which the port's methods take
  // back; it names this plug-in only.
  std::string key;
  // False for a software camera of the system, which sits on no bus.
  bool on_usb = true;

  // Where it is plugged in: the port numbers from the root hub down (the last
  // is the port on its own hub), and the ids of the hubs above it, nearest
  // first, up to the top of the system's device tree.
  std::vector<uint8_t> ports;
  std::vector<std::string> hubs;
  // The system's text of the port's place: the same text for any device on
  // that port, and one port's text occurs in no other's.
  std::string location;
  // The port number as the system reports it for the function (a composite's
  // interface 2 may be counted two higher); absent when it cannot be read.
  std::optional<uint32_t> address;

  // Descriptors.
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t bcd_device = 0;
  uint8_t interface_number = 0;
  bool composite = true;      // the configuration has more than one interface
  std::string friendly_name;  // the device's name in the system's device tree
  std::string listed_name;    // the video input category's name, when it differs
  SetupClass setup_class = SetupClass::kImage;
  std::vector<ExtensionUnitInfo> extension_units;  // in the descriptors' order

  // The system's names of this plug-in of the function and of its USB
  // device: with the ids they make the function's instance ids.
  std::string function_instance;
  std::string device_instance;
};

}  // namespace burnbox::device
