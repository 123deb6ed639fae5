#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "device/device_port.h"

namespace burnbox::camera {

// The hub id and port of the device at position `index` among the present
// devices of the Image class, or of the Camera class when the Image class has
// fewer. 0 when found in the Image class; otherwise 1, and callers judge by
// the outputs (an empty hub means not found).
Status DeviceAddressByIndex(device::DevicePort& port, int index, std::string& hub, uint16_t& port_number);

}  // namespace burnbox::camera
