#include "camera/registers.h"

#include <array>

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/protocol.h"

namespace burnbox::camera {

Status read_register8(ExtensionUnitChannel& channel, uint16_t address, uint8_t& value) {
  std::array<uint8_t, 2> at{};
  put_le16(at.data(), address);
  discard(channel.put_Property(protocol::XU_REGISTER_ADDRESS, at),
          "a lost address fails the data transfer that follows");
  uint8_t byte = value;
  Status status = channel.get_Property(protocol::XU_REGISTER_DATA, {&byte, 1});
  if (!failed(status)) value = byte;
  return status;
}

Status write_register8(ExtensionUnitChannel& channel, uint16_t address, uint8_t value) {
  std::array<uint8_t, 2> at{};
  put_le16(at.data(), address);
  discard(channel.put_Property(protocol::XU_REGISTER_ADDRESS, at),
          "a lost address fails the data transfer that follows");
  return channel.put_Property(protocol::XU_REGISTER_DATA, std::span<const uint8_t>(&value, 1));
}

Status read_register32(ExtensionUnitChannel& channel, uint32_t address, std::span<uint8_t, 4> value) {
  std::array<uint8_t, 4> at{};
  put_le32(at.data(), address);
  discard(channel.put_Property(protocol::XU_REGISTER32_ADDRESS, at),
          "a lost address fails the data transfer that follows");
  std::array<uint8_t, 4> bytes{value[0], value[1], value[2], value[3]};
  Status status = channel.get_Property(protocol::XU_REGISTER32_DATA, bytes);
  if (!failed(status)) std::copy(bytes.begin(), bytes.end(), value.begin());
  return status;
}

}  // namespace burnbox::camera
