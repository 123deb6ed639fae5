/*
 * Builds the control transfers for reading, measuring and writing a unit's control, and turns
 * their outcome into a Status. The public methods all go through run, which holds the size limit,
 * the setup packet and the check for a complete transfer. No state changes between calls, so each
 * request stands alone.
 */
#include "device/linux/uvc_requests.h"

#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

// Direction bit 0x80 (device to host), class type 0x20 and interface recipient 0x01; the OUT form
// lacks the direction bit.
constexpr uint8_t kRequestTypeClassInterfaceIn = 0xA1;
constexpr uint8_t kRequestTypeClassInterfaceOut = 0x21;

}  // namespace

Status UvcRequests::run(uint8_t request_type, uint8_t request, uint8_t unit, uint8_t selector,
                        std::span<uint8_t> data) {
  if (data.size() > kMaxControlBytes) return kStatusInvalidArgument;
  // Selector 3 of unit 4 on interface 1 gives value 0x0300 and index 0x0401.
  ControlSetup setup{.request_type = request_type,
                     .request = request,
                     .value = static_cast<uint16_t>(selector << 8),
                     .index = static_cast<uint16_t>(unit << 8 | interface_number_)};
  // A negative result is a negated errno; otherwise it is the number of bytes moved.
  int result = pipe_->transfer(setup, data);
  if (result < 0) {
    trace("uvc request 0x%02x unit %u selector %u: errno %d\n", request, unit, selector, -result);
    return status_from_errno(-result);
  }
  if (static_cast<size_t>(result) != data.size()) {
    trace("uvc request 0x%02x unit %u selector %u: %d of %zu bytes\n", request, unit, selector, result, data.size());
    return kStatusDeviceNotFunctioning;
  }
  return kOk;
}

Status UvcRequests::get_cur(uint8_t unit, uint8_t selector, std::span<uint8_t> data) {
  return run(kRequestTypeClassInterfaceIn, protocol::kRequestGetCur, unit, selector, data);
}

Status UvcRequests::get_len(uint8_t unit, uint8_t selector, uint16_t& length) {
  std::array<uint8_t, 2> answer{};
  Status status = run(kRequestTypeClassInterfaceIn, protocol::kRequestGetLen, unit, selector, answer);
  // The answer is little-endian; on failure the caller's `length` keeps its old value.
  if (status == kOk) length = get_le16(answer.data());
  return status;
}

Status UvcRequests::set_cur(uint8_t unit, uint8_t selector, std::span<const uint8_t> data) {
  // run checks the same limit, but only after the copy below, which would already have overrun the
  // array.
  if (data.size() > kMaxControlBytes) return kStatusInvalidArgument;
  // The pipe takes writable memory for both directions; the caller's value
  // stays untouched.
  std::array<uint8_t, kMaxControlBytes> copy;
  if (!data.empty()) std::memcpy(copy.data(), data.data(), data.size());
  return run(kRequestTypeClassInterfaceOut, protocol::kRequestSetCur, unit, selector,
             std::span<uint8_t>(copy.data(), data.size()));
}

}  // namespace burnbox::device::linux_backend
