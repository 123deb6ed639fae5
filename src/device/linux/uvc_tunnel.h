#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "device/linux/uvc_requests.h"
#include "device/xu_tunnel.h"

namespace burnbox::device::linux_backend {

// The driver tunnel for a video function that no kernel driver holds: each
// packet's command word (selector << 24 | request << 16 | byte count) becomes
// the same raw request on the function's extension unit. A read or size query
// runs at `send`; `receive` hands over its answer and its status.
class UvcTunnel final : public XuTunnel {
 public:
  UvcTunnel(std::shared_ptr<UvcRequests> requests, uint8_t unit_id)
      : requests_(std::move(requests)), unit_id_(unit_id) {}

  [[nodiscard]] Status send(uint32_t code, std::span<const uint8_t> packet) override;
  [[nodiscard]] Status receive(uint32_t code, std::span<uint8_t> buffer) override;

 private:
  std::shared_ptr<UvcRequests> requests_;
  uint8_t unit_id_;
  std::mutex mutex_;
  std::array<uint8_t, UvcRequests::kMaxControlBytes> reply_{};
  size_t reply_length_ = 0;
  Status reply_status_ = E_FAIL_STATUS;  // nothing asked yet
};

}  // namespace burnbox::device::linux_backend
