#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "device/usb_hub.h"

namespace burnbox::testing {

inline std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) text += format("%02x", b);
  return text;
}

// Everything a hub driver tells of a tree, for comparing two ways of
// reaching it: each hub's id and ports, what is connected to them, the
// descriptors of each device (its strings included), the hubs attached
// walked in turn. A failure shows as one (the statuses of two systems differ).
inline std::string described_tree(device::Hub& hub) {
  auto result = [](Status status) { return std::string(failed(status) ? "fails" : "ok"); };
  std::string text = "hub " + hub.instance_id();
  uint32_t ports = 0;
  const Status counted = hub.port_count(ports);
  text += format(" %s ports %u\n", result(counted).c_str(), ports);
  for (uint32_t port = 1; port <= ports; ++port) {
    device::PortConnection connection;
    const Status status = hub.connection(port, connection);
    text += format("port %u %s connected %d hub %d descriptor %s\n", port, result(status).c_str(),
                   connection.connected ? 1 : 0, connection.is_hub ? 1 : 0,
                   hex_bytes(connection.device_descriptor).c_str());
    if (!connection.connected) continue;
    if (connection.is_hub) {
      std::unique_ptr<device::Hub> attached = hub.open_attached_hub(port);
      text += attached ? described_tree(*attached) : "no hub opens\n";
      continue;
    }
    for (uint16_t value : {0x0100, 0x0200, 0x0300, 0x0301, 0x0302, 0x0303, 0x0309}) {
      std::vector<uint8_t> data;
      const Status got = hub.get_descriptor(port, value, value == 0x0300 ? 0 : 0x0409, 2048, data);
      text += format("  descriptor %04x %s %s\n", value, result(got).c_str(), hex_bytes(data).c_str());
    }
  }
  return text;
}

inline std::string described_roots(std::vector<std::unique_ptr<device::Hub>>& roots) {
  std::string text;
  for (std::unique_ptr<device::Hub>& root : roots) text += described_tree(*root);
  return text;
}

}  // namespace burnbox::testing
