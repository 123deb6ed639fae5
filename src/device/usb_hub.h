#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

namespace burnbox::device {

// What a hub reports of one of its downstream ports.
struct PortConnection {
  bool connected = false;
  bool is_hub = false;
  std::array<uint8_t, 18> device_descriptor{};  // standard USB device descriptor
};

// An open hub of the USB tree (the hub driver's requests).
class Hub {
 public:
  virtual ~Hub() = default;
  // The hub's device instance id, the same text that a camera's `hub_id`
  // holds when the camera sits on this hub. Empty for a root hub.
  virtual std::string instance_id() const = 0;
  [[nodiscard]] virtual Status port_count(uint32_t& ports) = 0;
  // Port numbers start at 1.
  [[nodiscard]] virtual Status connection(uint32_t port, PortConnection& out) = 0;
  // Name to open the hub attached to `port` with DevicePort::open_hub.
  [[nodiscard]] virtual Status attached_hub_name(uint32_t port, std::string& name) = 0;
  // GET_DESCRIPTOR (bmRequestType 0x80, request 6) to the device on `port`.
  [[nodiscard]] virtual Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                              std::vector<uint8_t>& out) = 0;
};

// A host controller and its root hub.
class HostController {
 public:
  virtual ~HostController() = default;
  // Fails when the handle is not a host controller.
  [[nodiscard]] virtual Status driver_key_name(std::string& name) = 0;
  [[nodiscard]] virtual Status root_hub_name(std::string& name) = 0;
};

}  // namespace burnbox::device
