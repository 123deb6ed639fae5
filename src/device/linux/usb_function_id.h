#pragma once

#include <cstdint>
#include <string>

#include "device/linux/usb_names.h"
#include "device/usb_video_function.h"

namespace burnbox::device::linux_backend {

// What the kernel's names and a device's descriptors say of one USB function.
struct UsbFunctionId {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t bcd_device = 0;
  UsbDeviceName device;
  uint8_t interface_number = 0;
  bool composite = true;
};

// The port's view of a function, named by its interface's kernel name
// (`key`). A plug-in is named after where the device sits ("6&1-4.2&0&0000"
// for interface 0 of a composite "1-4.2", "1-4.2" itself otherwise), its
// hubs by their kernel names ("1-4", "usb1"), so that the same camera on the
// same port keeps its ids from one plug-in and one boot to the next.
UsbVideoFunction usb_video_function(const UsbFunctionId& id, std::string key, std::string friendly_name);

// Bus and port chain in fixed-width fields ("0001.004.002.000.000.000.000.000"),
// so that one location occurs inside another only when both are the same port.
std::string location_text(const UsbDeviceName& device);

}  // namespace burnbox::device::linux_backend
