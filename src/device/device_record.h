#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::device {

// Device setup classes searched for camera records, in this order.
enum class SetupClass { kImage, kCamera };

// A present device node of a setup class, with the registry properties the
// camera layer reads; computed from a video function (windows_device_view.h).
struct DeviceRecord {
  // Instance id in the Windows form, e.g. "USB\VID_1B3F&PID_2E02&MI_00\6&1A2B3C&0&0000".
  std::string instance_id;
  // SPDRP_ADDRESS: the port number on the parent hub; absent when the
  // property cannot be read.
  std::optional<uint32_t> address;
  std::string location;                   // SPDRP_LOCATION_INFORMATION
  std::vector<std::string> hardware_ids;  // first: "USB\VID_1B3F&PID_2E02&REV_0100&MI_00"
  std::string friendly_name;              // SPDRP_FRIENDLYNAME
};

}  // namespace burnbox::device
