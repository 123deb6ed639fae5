#pragma once

#include <vector>

#include "base/status.h"
#include "device/device_record.h"
#include "device/windows/device_topology.h"

namespace burnbox::device::windows_backend {

// The present device nodes of a setup class, in SetupAPI's order, with their
// instance ids, hardware ids, location and friendly name, and the address
// that `topology` gives. kFail when the class cannot be listed or its listing
// ends with an error; an empty class is kOk with no record.
[[nodiscard]] Status present_devices(SetupClass setup_class, DeviceTopology& topology, std::vector<DeviceRecord>& out);

}  // namespace burnbox::device::windows_backend
