#pragma once

#include <cstdio>
#include <optional>

#include "app/burnbox/station_window.h"
#include "device/device_port.h"
#include "ui/prompter.h"

namespace burnbox::app {

// burnbox --learn-ports [N]: port learning without the Port Setting dialog.
// Forgets the learned ports, asks the operator to plug one camera into each
// hub port in turn, learns the ports in the order the cameras arrive and
// saves the port memory after the N-th new port (N: `count`, else the
// settings' MultiDeviceCount). 0 when saved; 1 when the save failed or a
// signal ended the learning; 2 for an N outside 1 to 8.
int run_learn_ports_command(device::DevicePort& port, ui::Prompter& prompter, std::optional<int> count,
                            const AttachCloser& attach, std::FILE* out);

}  // namespace burnbox::app
