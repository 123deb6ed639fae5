#include "sim/windows/remote_device_topology.h"

#include "sim/windows/socket_filter_link.h"

namespace burnbox::sim::windows_emulation {

std::optional<std::string> RemoteDeviceTopology::parent_instance_id(const std::string& instance_id) {
  NodePlace place;
  return node_place(*link_, instance_id, place) == kOk ? place.parent : std::nullopt;
}

std::optional<uint32_t> RemoteDeviceTopology::address(const std::string& instance_id) {
  NodePlace place;
  return node_place(*link_, instance_id, place) == kOk ? place.address : std::nullopt;
}

std::unique_ptr<RemoteDeviceTopology> RemoteDeviceTopology::connect(const std::string& address,
                                                                    const std::string& token, std::string& error) {
  if (!address.starts_with("127.0.0.1:")) {
    error = "the emulated cameras' bench " + address + " is not on 127.0.0.1";
    return nullptr;
  }
  std::shared_ptr<SocketFilterLink> link = SocketFilterLink::connect(address, error);
  if (!link) return nullptr;
  if (greet(*link, token) != kOk) {
    error = "the emulated cameras' bench at " + address + " refused the token";
    return nullptr;
  }
  return std::make_unique<RemoteDeviceTopology>(std::move(link));
}

}  // namespace burnbox::sim::windows_emulation
