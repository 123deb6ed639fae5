#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "device/device_port.h"

namespace burnbox::camera {

// What the device on a hub port reports of itself.
struct HubWalkResult {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd_device = 0;
  std::string manufacturer;  // at most kHubStringChars characters each
  std::string product;
  std::string serial;
  uint32_t port = 0;  // the port looked for
};

constexpr size_t kHubStringChars = 32;

// Walks the USB tree below every root hub to the device on `port` of the
// hub whose instance id is `hub_id` (any hub when empty; root hubs are not
// tested), that carries the tool's extension unit and has the wanted ids
// (0 and 0 accept any), and reads its ids and strings from the device. 0
// when the walk ran without a platform error, else the first error; the
// result is zero when no device matched.
[[nodiscard]] Status read_device_strings_via_hub(device::DevicePort& port, uint32_t port_number, uint16_t wanted_vid,
                                                 uint16_t wanted_pid, std::string_view hub_id, HubWalkResult& result);

}  // namespace burnbox::camera
