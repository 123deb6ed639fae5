/*
 * Derives Windows device names from the bench description alone, so the same hub, camera and
 * generation give the same names in every run. Hashes of prefixed keys fill the variable part of
 * the USB instance ids. One suffix function serves both the hub's instance id and its name, which
 * keeps the two matching apart from letter case and separators.
 */
#include "sim/windows_names.h"

#include "base/text.h"

namespace burnbox::sim {
namespace {

constexpr const char* kCaptureCategory = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
constexpr const char* kHubInterface = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";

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

}  // namespace

std::string hub_instance_id(const HubConfig& hub) {
  return format("USB\\VID_%04X&PID_%04X\\", kBenchHubVid, kBenchHubPid) + hub_suffix(hub);
}

std::string hub_name(const HubConfig& hub) {
  return format("USB#VID_%04X&PID_%04X#", kBenchHubVid, kBenchHubPid) + to_lower_ascii(hub_suffix(hub)) + "#" +
         kHubInterface;
}

std::string root_hub_instance_id() { return "USB\\ROOT_HUB20\\4&1C3F5A27&0"; }
std::string root_hub_name() { return std::string("USB#ROOT_HUB20#4&1c3f5a27&0#") + kHubInterface; }
std::string host_controller_instance_id() { return "PCI\\VEN_1B3D&DEV_0001&SUBSYS_00000000&REV_01\\3&2E8F11A0&0&A0"; }

CameraNames usb_camera_names(const HubConfig& hub, const CameraConfig& camera, uint64_t generation,
                             const UsbIdentity& identity, uint8_t interface_number) {
  CameraNames n;
  std::string ids = format("VID_%04X&PID_%04X", identity.vid, identity.pid);
  std::string instance_key =
      format("%s/%u/%llu", hub.name.c_str(), camera.port, static_cast<unsigned long long>(generation));
  // The generation is part of the key, so a restart changes both the composite and the interface
  // ids, while the hub's id stays. Both functions of a camera share these hashes and differ only
  // in the interface number.
  uint32_t parent_hash = fnv1a("composite/" + instance_key);
  uint32_t child_hash = fnv1a("interface/" + instance_key);
  std::string mi = format("MI_%02u", interface_number);
  std::string child_suffix = format("7&%08X&0&%04u", child_hash, interface_number);
  n.interface_instance = "USB\\" + ids + "&" + mi + "\\" + child_suffix;
  n.composite_instance = "USB\\" + ids + "\\" + format("6&%08X&0&%u", parent_hash, camera.port);
  n.hub_instance = hub_instance_id(hub);
  n.device_path =
      "\\\\?\\" + to_lower_ascii("usb#" + ids + "&" + mi + "#" + child_suffix) + "#" + kCaptureCategory + "\\global";
  n.hardware_ids = {format("USB\\%s&REV_%04X&%s", ids.c_str(), identity.bcd, mi.c_str()), "USB\\" + ids + "&" + mi};
  // Port 3 on a hub at root port 1 gives Port_#0003.Hub_#0002.
  n.location = format("Port_#%04u.Hub_#%04u", camera.port, hub.root_port + 1);
  // For port 3 this is 3 on interface 0 and 5 on interface 2.
  n.address = camera.port + (interface_number == 2 ? 2 : 0);
  return n;
}

CameraNames virtual_camera_names(const CameraConfig& camera) {
  CameraNames n;
  // Built from the configured id with no generation, so it survives restarts; the composite and
  // hub instances stay empty.
  std::string instance = format("%04u", camera.id);
  n.interface_instance = "ROOT\\IMAGE\\" + instance;
  n.device_path = "\\\\?\\root#image#" + instance + "#" + kCaptureCategory + "\\global";
  n.hardware_ids = {"ROOT\\IMAGE"};
  n.location = "";
  n.address = 0;
  return n;
}

}  // namespace burnbox::sim
