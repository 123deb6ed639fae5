#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/bench_description.h"
#include "sim/usb_identity.h"

// The names a camera of the bench carries, in the forms the product's camera
// code reads: DirectShow device paths, device instance ids of the interface
// node, its composite parent and the hub above it, hardware ids, hub names.
// A new device instance (after every restart) gets a new instance id; the
// hub's instance id is the same text that the camera records name as their
// grandparent, and that the hub walk finds in the hub's name.
namespace burnbox::sim {

struct CameraNames {
  std::string device_path;         // \\?\usb#vid_1b3f&pid_2e02&mi_00#7&...&0&0000#{...}\global
  std::string interface_instance;  // USB\VID_1B3F&PID_2E02&MI_00\7&...&0&0000
  std::string composite_instance;  // USB\VID_1B3F&PID_2E02\6&...&0&3
  std::string hub_instance;        // USB\VID_1B3E&PID_0808\5&...&0&1
  std::vector<std::string> hardware_ids;
  std::string location;  // Port_#0003.Hub_#0002
  uint32_t address = 0;  // SPDRP_ADDRESS
};

// Names of function `interface_number` (0 or 2) of a camera on `hub`.
CameraNames usb_camera_names(const HubConfig& hub, const CameraConfig& camera, uint64_t generation,
                             const UsbIdentity& identity, uint8_t interface_number);
// A software camera: not on USB.
CameraNames virtual_camera_names(const CameraConfig& camera);

std::string hub_instance_id(const HubConfig& hub);
std::string hub_name(const HubConfig& hub);  // what a parent hub reports for it
std::string root_hub_instance_id();
std::string root_hub_name();
std::string host_controller_instance_id();

// The vendor and product ids of the bench's hubs.
inline constexpr uint16_t kBenchHubVid = 0x1B3E;
inline constexpr uint16_t kBenchHubPid = 0x0808;

}  // namespace burnbox::sim
