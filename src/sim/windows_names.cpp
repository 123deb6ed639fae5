#include "sim/windows_names.h"

#include "base/protocol.h"
#include "base/text.h"
#include "device/windows_device_view.h"

namespace burnbox::sim {
namespace {

// The unit ids of the bench's configuration descriptor.
constexpr uint8_t kForeignUnit = 3;
constexpr uint8_t kOwnUnit = 4;

uint32_t fnv1a(const std::string& text) {
  uint32_t h = 2166136261u;
  for (char c : text) {
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash.
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

std::string hub_suffix(const HubConfig& hub) { return format("5&%08X&0&%u", fnv1a("hub/" + hub.name), hub.root_port); }

// As the camera's configuration descriptor lists them: another maker's unit,
// then, on the first function, the camera's own.
std::vector<device::ExtensionUnitInfo> extension_units(const HubConfig* hub, const CameraConfig& camera,
                                                       uint8_t interface_number) {
  if (hub == nullptr) return {};
  std::vector<device::ExtensionUnitInfo> units{{kForeignUnit, foreign_xu_guid()}};
  if (interface_number != 0) return units;
  const Guid& own = camera.xu == XuKind::kPrimary     ? protocol::kXuPrimaryGuid
                    : camera.xu == XuKind::kAlternate ? protocol::kXuAlternateGuid
                                                      : foreign_xu_guid();
  units.push_back({kOwnUnit, own});
  return units;
}

}  // namespace

std::string hub_instance_id(const HubConfig& hub) {
  return format("USB\\VID_%04X&PID_%04X\\", kBenchHubVid, kBenchHubPid) + hub_suffix(hub);
}

std::string root_hub_instance_id() { return "USB\\ROOT_HUB20\\4&1C3F5A27&0"; }
std::string host_controller_instance_id() { return "PCI\\VEN_1B3D&DEV_0001&SUBSYS_00000000&REV_01\\3&2E8F11A0&0&A0"; }

CameraNames usb_camera_names(const HubConfig& hub, const CameraConfig& camera, uint64_t generation,
                             uint8_t interface_number) {
  CameraNames n;
  std::string instance_key =
      format("%s/%u/%llu", hub.name.c_str(), camera.port, static_cast<unsigned long long>(generation));
  uint32_t parent_hash = fnv1a("composite/" + instance_key);
  uint32_t child_hash = fnv1a("interface/" + instance_key);
  n.function_instance = format("7&%08X&0&%04u", child_hash, interface_number);
  n.device_instance = format("6&%08X&0&%u", parent_hash, camera.port);
  n.hubs = {hub_instance_id(hub), root_hub_instance_id(), host_controller_instance_id()};
  n.location = format("Port_#%04u.Hub_#%04u", camera.port, hub.root_port + 1);
  n.address = camera.port + (interface_number == 2 ? 2 : 0);
  return n;
}

CameraNames virtual_camera_names(const CameraConfig& camera) {
  CameraNames n;
  n.function_instance = format("%04u", camera.id);
  n.hubs = {"HTREE\\ROOT\\0"};
  return n;
}

device::UsbVideoFunction bench_function(const HubConfig* hub, const CameraConfig& camera, const CameraNames& names,
                                        const UsbIdentity& identity, uint8_t interface_number,
                                        std::string friendly_name) {
  device::UsbVideoFunction f;
  f.on_usb = hub != nullptr;
  if (hub != nullptr) f.ports = {static_cast<uint8_t>(hub->root_port), static_cast<uint8_t>(camera.port)};
  f.hubs = names.hubs;
  f.location = names.location;
  f.address = names.address;
  f.vendor_id = identity.vid;
  f.product_id = identity.pid;
  f.bcd_device = identity.bcd;
  f.interface_number = interface_number;
  f.composite = hub != nullptr;
  f.friendly_name = std::move(friendly_name);
  f.setup_class = camera.setup_class;
  f.extension_units = extension_units(hub, camera, interface_number);
  f.function_instance = names.function_instance;
  f.device_instance = names.device_instance;
  f.key = device::windows_device_path(f);
  return f;
}

}  // namespace burnbox::sim
