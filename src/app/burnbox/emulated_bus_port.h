#pragma once

#include <memory>

#include "device/device_port.h"

namespace burnbox::app {

// True when this process runs on the emulated USB bus of a bench
// (burnbox-sim usb): umockdev's preload is active and its testbed carries
// the bench's mark. No real camera can be reached then: the preload shows
// the testbed's sysfs and device nodes instead of the machine's.
bool on_emulated_bus();

// The Linux port on such a bus. Its cameras are the bench's: they run on the
// bench's scaled time and understand the built-in maker assets.
std::unique_ptr<device::DevicePort> emulated_bus_port(std::unique_ptr<device::DevicePort> linux_port);

}  // namespace burnbox::app
