#pragma once

#include <cstdio>

#include "app/burnbox/station_window.h"
#include "device/device_port.h"
#include "ui/prompter.h"

namespace burnbox::app {

// burnbox --multi-once: runs the multi-camera window headless for one batch.
// It burns the cameras the start-up scan found or, when none was attached,
// waits until the configured number has arrived and the window's own scan
// has bound them; previews and verifies as the settings say; prints one line
// per port that took part with its final state and what it received; exits
// 0 only when every such port ended in 38 with its camera back on its port,
// else 1 (also when no port is remembered, the burn could not start, or a
// signal ended the wait). With `json` each port is one {"type": "port"}
// object per line.
int run_multi_once_command(device::DevicePort& port, ui::Prompter& prompter, const AttachCloser& attach, std::FILE* out,
                           std::FILE* log, bool json = false);

}  // namespace burnbox::app
