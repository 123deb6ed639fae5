#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/usb_video_function.h"
#include "sim/bench_description.h"
#include "sim/usb_identity.h"

// The names the bench's system gives a camera's plug-ins, hubs and ports,
// in the forms a Windows system gives them: a new device instance (after
// every restart) gets new names; a hub's instance id is the same text that
// the hub walk reads of the hub.
namespace burnbox::sim {

struct CameraNames {
  std::string function_instance;  // 7&...&0&0000
  std::string device_instance;    // 6&...&0&3, of the composite device
  std::vector<std::string> hubs;  // the hub's instance id and those above it, nearest first
  std::string location;           // Port_#0003.Hub_#0002
  std::optional<uint32_t> address;
};

// Names of function `interface_number` (0 or 2) of a camera on `hub`.
CameraNames usb_camera_names(const HubConfig& hub, const CameraConfig& camera, uint64_t generation,
                             uint8_t interface_number);
// A software camera: not on USB.
CameraNames virtual_camera_names(const CameraConfig& camera);

// The port's view of a camera's function with these names (a software
// camera's when `hub` is null).
device::UsbVideoFunction bench_function(const HubConfig* hub, const CameraConfig& camera, const CameraNames& names,
                                        const UsbIdentity& identity, uint8_t interface_number,
                                        std::string friendly_name);

std::string hub_instance_id(const HubConfig& hub);
std::string root_hub_instance_id();
std::string host_controller_instance_id();

// The vendor and product ids of the bench's hubs.
inline constexpr uint16_t kBenchHubVid = 0x1B3E;
inline constexpr uint16_t kBenchHubPid = 0x0808;

}  // namespace burnbox::sim
