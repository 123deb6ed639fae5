#pragma once

#include <memory>
#include <vector>

#include "base/status.h"
#include "device/usb_hub.h"
#include "sim/filter_link.h"

namespace burnbox::sim {

// The root hubs of the bench's USB tree reached over `link`, for a system
// that has no tree of its own for the emulated cameras (wine): each hub
// answers as the bench's own does at the moment it is asked (its ports,
// what is connected to them, the hubs attached, the devices' descriptors),
// nothing kept from an earlier answer. The status is the bench's; a lost
// link gives kStatusDeviceNotFunctioning and no hub, and fails every later
// request of a hub opened before with it.
[[nodiscard]] Status open_remote_root_hubs(const std::shared_ptr<FilterLink>& link,
                                           std::vector<std::unique_ptr<device::Hub>>& out);

}  // namespace burnbox::sim
