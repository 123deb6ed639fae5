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

// An open hub of the USB tree.
class Hub {
 public:
  virtual ~Hub() = default;
  // The hub's id, the same text that a video function names as its nearest
  // hub when it sits on this hub. Empty for a root hub.
  virtual std::string instance_id() const = 0;
  [[nodiscard]] virtual Status port_count(uint32_t& ports) = 0;
  // Port numbers start at 1.
  [[nodiscard]] virtual Status connection(uint32_t port, PortConnection& out) = 0;
  // The hub attached to `port`; null when there is none or it cannot be opened.
  virtual std::unique_ptr<Hub> open_attached_hub(uint32_t port) = 0;
  // GET_DESCRIPTOR (bmRequestType 0x80, request 6) to the device on `port`.
  [[nodiscard]] virtual Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                              std::vector<uint8_t>& out) = 0;
};

}  // namespace burnbox::device
