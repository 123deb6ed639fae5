#pragma once

#include <wrl/client.h>

#include "device/windows/kernel_streaming.h"
#include "device/xu_tunnel.h"

namespace burnbox::device::windows_backend {

// The maker driver's tunnel on a capture filter. The driver's Receive takes
// no length: it writes its answer into a reply buffer of the largest
// control's size, of which the caller gets what its buffer holds.
class DriverTunnel final : public XuTunnel {
 public:
  explicit DriverTunnel(Microsoft::WRL::ComPtr<IDriverXuTunnel> tunnel) : tunnel_(std::move(tunnel)) {}

  [[nodiscard]] Status send(uint32_t code, std::span<const uint8_t> packet) override;
  [[nodiscard]] Status receive(uint32_t code, std::span<uint8_t> buffer) override;

 private:
  Microsoft::WRL::ComPtr<IDriverXuTunnel> tunnel_;
};

}  // namespace burnbox::device::windows_backend
