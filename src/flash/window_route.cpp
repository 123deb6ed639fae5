/*
 * Moves up to 64 bytes between memory and flash through one fixed-size window transfer. Both
 * directions check the count, set the address and then transfer the whole window, so a rejected
 * count sends nothing and a failed address set ends the call before data moves.
 */
#include "flash/window_route.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "camera/family_facts.h"
#include "flash/flash_service.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

[[nodiscard]] Status set_address(XuLink& link, uint32_t address) {
  return put_address(link, protocol::XU_FLASH_ADDRESS, address);
}

}  // namespace

uint32_t window_capacity(camera::FamilyCode family) {
  return camera::facts_of(family).window_count_byte ? kWindowSize - 1 : kWindowSize;
}

Status write_window(XuLink& link, uint16_t address, uint32_t count, const uint8_t* data) {
  if (count > window_capacity(link.family())) return kFail;
  Status status = set_address(link, address);
  if (failed(status)) return status;
  std::array<uint8_t, kWindowSize> window;
  window.fill(0xFF);
  uint8_t* payload = window.data();
  // With a count byte, a count of 3 gives the byte 3, three data bytes and sixty bytes of 0xFF.
  if (camera::facts_of(link.family()).window_count_byte) {
    window[0] = static_cast<uint8_t>(count);
    ++payload;
  }
  // A zero count skips the copy, so `data` may be null then.
  if (count > 0) std::memcpy(payload, data, count);
  return link.put_property(protocol::XU_MEMORY_WINDOW, kWindowSize, window.data());
}

Status read_window(XuLink& link, uint32_t address, uint32_t count, uint8_t* out) {
  if (count > kWindowSize) return kFail;
  Status status = set_address(link, address);
  if (failed(status)) return status;
  std::array<uint8_t, kWindowSize> window{};
  status = link.get_property(protocol::XU_MEMORY_WINDOW, kWindowSize, window.data());
  // `out` is written only after a successful transfer.
  if (status == kOk && count > 0) std::memcpy(out, window.data(), count);
  return status;
}

}  // namespace burnbox::flash
