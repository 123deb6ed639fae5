#pragma once

#include "device/device_port.h"

namespace burnbox::testing {

// Saves the ports of the cameras on `port` in port order, as port learning
// would, so that a multi-camera station starts with every port learned;
// false when the store could not be written.
bool remember_ports_in_order(device::DevicePort& port);

}  // namespace burnbox::testing
