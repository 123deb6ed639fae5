#pragma once

#include <cstdio>

#include "device/device_port.h"

namespace burnbox::app {

// burnbox --list: one line per camera with its index, friendly name,
// vid:pid, bcdDevice, family code, flash type number, the flash name the
// window shows and device id, separated by tabs; a line
// saying so when there is none. With `json`, one {"type": "camera"} object
// per line instead, and none when there is no camera. Returns the process
// exit code.
int run_list_command(device::DevicePort& port, std::FILE* out, bool json = false);

}  // namespace burnbox::app
