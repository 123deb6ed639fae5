#include "flash/register32.h"

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

Status read_register32(XuLink& link, uint32_t address, std::array<uint8_t, 4>& value) {
  std::array<uint8_t, 4> at{};
  put_le32(at.data(), address);
  discard(link.put_property(protocol::XU_REGISTER32_ADDRESS, 4, at.data()),
          "a lost address fails the data transfer that follows");
  std::array<uint8_t, 4> bytes = value;
  const Status status = link.get_property(protocol::XU_REGISTER32_DATA, 4, bytes.data());
  if (status == kOk) value = bytes;
  return status;
}

}  // namespace burnbox::flash
