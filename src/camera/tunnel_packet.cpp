/*
 * Lays out a tunnel packet in the caller's buffer, command word first and low byte first; an empty
 * payload gives a length of 4.
 */
#include "camera/tunnel_packet.h"

#include <algorithm>

#include "base/byte_order.h"

namespace burnbox::camera {

size_t build_tunnel_packet(std::span<uint8_t> packet, uint32_t command_word, std::span<const uint8_t> payload) {
  put_le32(packet.data(), command_word);
  std::copy(payload.begin(), payload.end(), packet.begin() + kTunnelCommandBytes);
  return kTunnelCommandBytes + payload.size();
}

}  // namespace burnbox::camera
