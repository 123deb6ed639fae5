#include "device/windows/driver_tunnel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "device/windows/windows_status.h"

namespace burnbox::device::windows_backend {

Status DriverTunnel::send(uint32_t code, std::span<const uint8_t> packet) {
  // The driver's signature takes a writable buffer; it gets a copy.
  std::vector<uint8_t> copy(packet.begin(), packet.end());
  return status_from_hresult(tunnel_->Send(code, copy.data()));
}

Status DriverTunnel::receive(uint32_t code, std::span<uint8_t> buffer) {
  std::array<uint8_t, kTunnelReplyBytes> reply{};
  std::copy_n(buffer.begin(), std::min(buffer.size(), reply.size()), reply.begin());
  Status status = status_from_hresult(tunnel_->Receive(code, reply.data()));
  std::copy_n(reply.begin(), std::min(buffer.size(), reply.size()), buffer.begin());
  return status;
}

}  // namespace burnbox::device::windows_backend
