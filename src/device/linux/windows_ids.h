#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/linux/usb_names.h"

// The names a Windows system gives a USB video function, built from where the
// function sits on the bus, so that the camera layer's text tests, the
// operator's -HWID ids and the multi-camera port memory work unchanged.
//
// A function of a composite device (interface 0 of "1-4.2", ids 1B3F:2E02):
//   device path  \\?\usb#vid_1b3f&pid_2e02&mi_00#6&1-4.2&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
//   instance id  USB\VID_1B3F&PID_2E02&MI_00\6&1-4.2&0&0000
//   its parent   USB\VID_1B3F&PID_2E02\1-4.2   (the USB device)
//   grandparent  1-4                           (the hub, by its kernel name)
// The second "&" part of the instance names the parent device, as on Windows.
// A device with a single interface is not composite and has no "&mi_" part.
namespace burnbox::device::linux_backend {

struct UsbFunctionId {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t bcd_device = 0;
  UsbDeviceName device;
  uint8_t interface_number = 0;
  bool composite = true;
};

// Interface class GUID of video capture devices, as device paths end.
inline constexpr const char* kVideoCaptureClassGuid = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

std::string device_path(const UsbFunctionId& id);
std::string instance_id(const UsbFunctionId& id);
std::string usb_device_instance_id(const UsbFunctionId& id);
// Most specific first: with the revision, then without.
std::vector<std::string> hardware_ids(const UsbFunctionId& id);
// Bus and port chain in fixed-width fields ("0001.004.002.000.000.000.000.000"),
// so that one location occurs inside another only when both are the same port.
std::string location_text(const UsbDeviceName& device);

}  // namespace burnbox::device::linux_backend
