#pragma once

#include <cstdint>
#include <string>

namespace burnbox::camera {

// Who a camera is on the system side: its USB ids, where it sits (hub and
// port) and its device records' names. Callers start from a value-initialised
// record; a lookup that finds nothing leaves it so.
struct CameraIdentity {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd_device = 0;
  uint8_t port = 0;
  uint8_t interface_number = 0;
  std::string location;
  std::string hub_id;     // instance id of the hub the camera is plugged into
  std::string device_id;  // instance id of the camera's interface, lower case
  std::string friendly_name;
};

}  // namespace burnbox::camera
