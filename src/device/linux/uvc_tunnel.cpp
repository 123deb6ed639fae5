/*
 * Unpacks tunnel packets into UVC requests and keeps the latest read or size answer for a later
 * receive. One mutex covers both the device request and the saved reply, so a receive cannot see a
 * half-written answer. A write returns its status directly and leaves the saved reply alone.
 */
#include "device/linux/uvc_tunnel.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

constexpr size_t kCommandWordSize = 4;

}  // namespace

Status UvcTunnel::send(uint32_t code, std::span<const uint8_t> packet) {
  if (code != protocol::kTunnelCode || packet.size() < kCommandWordSize) return kStatusInvalidArgument;
  uint32_t command = get_le32(packet.data());
  // 0x02810004 splits into selector 2, request 0x81 and count 4.
  auto selector = static_cast<uint8_t>(command >> 24);
  auto request = static_cast<uint8_t>(command >> 16);
  size_t count = command & 0xFFFF;
  // The count field reaches 65535, but reply_ holds only kMaxControlBytes.
  if (count > UvcRequests::kMaxControlBytes) return kStatusInvalidArgument;

  std::lock_guard lock(mutex_);
  switch (request) {
    case protocol::kRequestSetCur:
      if (packet.size() < kCommandWordSize + count) return kStatusInvalidArgument;
      return requests_->set_cur(unit_id_, selector, packet.subspan(kCommandWordSize, count));
    case protocol::kRequestGetCur:
      reply_length_ = count;
      reply_status_ = requests_->get_cur(unit_id_, selector, std::span<uint8_t>(reply_.data(), count));
      return reply_status_;
    case protocol::kRequestGetLen: {
      uint16_t length = 0;
      reply_status_ = requests_->get_len(unit_id_, selector, length);
      // `length` starts at 0, so a failed query does not leave an indeterminate value here.
      put_le16(reply_.data(), length);
      reply_length_ = 2;
      return reply_status_;
    }
    default:
      return kStatusInvalidArgument;
  }
}

Status UvcTunnel::receive(uint32_t code, std::span<uint8_t> buffer) {
  if (code != protocol::kTunnelCode) return kStatusInvalidArgument;
  std::lock_guard lock(mutex_);
  // A shorter buffer gets the first bytes of the reply. The reply is not consumed, so receiving
  // again gives the same answer.
  if (reply_status_ == kOk) std::copy_n(reply_.begin(), std::min(reply_length_, buffer.size()), buffer.begin());
  return reply_status_;
}

}  // namespace burnbox::device::linux_backend
