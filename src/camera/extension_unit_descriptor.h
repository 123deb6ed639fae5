#pragma once

#include <cstdint>
#include <span>

#include "device/usb_hub.h"

namespace burnbox::camera {

// True when a configuration descriptor holds a video-class extension unit
// whose GUID is the tool's primary or alternate one.
bool config_has_tool_extension_unit(std::span<const uint8_t> configuration);

// Whether the device on `port` of `hub` carries the tool's extension unit in
// its configuration descriptor (false when the request fails).
bool has_tool_extension_unit(device::Hub& hub, uint32_t port);

}  // namespace burnbox::camera
