#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "device/device_port.h"

namespace burnbox::app {

// The cameras this process works on: the virtual bench in `bench` when one
// is given (--bench or BURNBOX_BENCH), else the machine's own cameras.
// Returns null with `error` set when that source cannot be opened; null with
// an empty `error` when this build has no backend for the machine's cameras.
std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error);

}  // namespace burnbox::app
