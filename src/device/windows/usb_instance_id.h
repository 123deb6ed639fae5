#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/usb_video_function.h"

namespace burnbox::device::windows_backend {

// A video function's descriptors and names as far as its device node's ids
// give them: "USB\VID_1B3F&PID_2E02&MI_00\INSTANCE" (the vendor, product,
// interface, whether it is a composite's and the function's instance) or a
// software camera's "ROOT\IMAGE\INSTANCE", and the revision of its first
// hardware id ("...&REV_0100..."). nullopt for an id of neither form.
std::optional<UsbVideoFunction> function_of_ids(const std::string& instance_id,
                                                const std::vector<std::string>& hardware_ids);

// The last part of an instance id (the system's name of the plug-in).
std::string instance_part(const std::string& instance_id);

// A hub driver's name of a hub ("USB#VID_05E3&PID_0608#5&1A2B&0&1#{GUID}") as
// the instance id of its node ("USB\VID_05E3&PID_0608\5&1A2B&0&1").
std::string hub_instance_id_of_name(const std::string& hub_name);

}  // namespace burnbox::device::windows_backend
