#pragma once

#include <atomic>
#include <cstdio>

#include "app/burnbox/option_parser.h"
#include "app/burnbox/progress_line.h"
#include "device/device_port.h"

namespace burnbox::app {

// burnbox --dump FILE, --erase, --verify FILE: one operation on the flash of
// one camera (chosen by --port HUB:PORT or -HWID ID, else the only camera),
// for repair benches and scripts. Progress goes to `progress`; messages to
// `err`. `stop` set (by a signal) ends a read between two blocks.
// 0 done (verify: equal); 1 the camera failed, or the flash differs from the
// file, or the run was stopped; 31 no camera, or none matching; 66 the file
// of --verify cannot be read; 73 the file of --dump cannot be written.
int run_repair_command(device::DevicePort& port, const ToolOptions& options, ProgressLine& progress,
                       const std::atomic<bool>& stop, std::FILE* err);

}  // namespace burnbox::app
