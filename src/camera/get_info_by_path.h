#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "camera/camera_identity.h"
#include "device/device_port.h"
#include "device/device_record.h"

namespace burnbox::camera {

// Fills `identity` from the device records of the camera with this video
// input device path: the present devices of `setup_class`, then of the Camera
// class when the search started in the Image class. 0 also when no record
// matched (the identity stays as it was); 1 when a class cannot be listed.
[[nodiscard]] Status get_info_by_path(device::DevicePort& port, CameraIdentity& identity, std::string_view device_path,
                                      device::SetupClass setup_class = device::SetupClass::kImage);

// The same search for an opened camera: it also reads the record's friendly
// name into `identity` and, when there is one, into `engine_friendly_name`.
[[nodiscard]] Status identity_of_opened_camera(device::DevicePort& port, CameraIdentity& identity,
                                               std::string_view device_path, std::string& engine_friendly_name,
                                               device::SetupClass setup_class);

// The port number a hub reports for a camera interface: the low byte of the
// record's address, less 2 for interface 2 (whose address counts the
// function's interfaces).
uint8_t port_from_address(uint32_t address, uint8_t interface_number);

}  // namespace burnbox::camera
