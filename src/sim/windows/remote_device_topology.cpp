#include "sim/windows/remote_device_topology.h"

namespace burnbox::sim::windows_emulation {

std::optional<std::string> RemoteDeviceTopology::parent_instance_id(const std::string& instance_id) {
  NodePlace place;
  return node_place(*link_, instance_id, place) == kOk ? place.parent : std::nullopt;
}

std::optional<uint32_t> RemoteDeviceTopology::address(const std::string& instance_id) {
  NodePlace place;
  return node_place(*link_, instance_id, place) == kOk ? place.address : std::nullopt;
}

}  // namespace burnbox::sim::windows_emulation
