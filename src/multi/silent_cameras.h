#pragma once

#include <vector>

#include "camera/camera_identity.h"
#include "camera/camera_list.h"
#include "device/device_port.h"

namespace burnbox::multi {

// The USB cameras on the bus that the count did not list: they are there but
// did not answer it (not ready, or an extension unit that failed its
// check), with their place on the hub. A port that holds one cannot be
// burned, and must not be passed over in silence.
std::vector<camera::CameraIdentity> silent_cameras(device::DevicePort& port,
                                                   const std::vector<camera::CameraListEntry>& counted);

}  // namespace burnbox::multi
