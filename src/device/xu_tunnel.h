#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"

namespace burnbox::device {

// The maker driver's private tunnel (IDriverXuTunnel). `send` takes a packet:
// a little-endian command word (selector << 24 | request << 16 | byte count)
// followed by the payload; `receive` fills the buffer from its first byte
// with the answer to the last send. The code is always protocol::kTunnelCode.
class XuTunnel {
 public:
  virtual ~XuTunnel() = default;
  [[nodiscard]] virtual Status send(uint32_t code, std::span<const uint8_t> packet) = 0;
  [[nodiscard]] virtual Status receive(uint32_t code, std::span<uint8_t> buffer) = 0;
};

}  // namespace burnbox::device
