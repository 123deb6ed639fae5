#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace burnbox::camera {

// The maker driver's tunnel carries an extension-unit request as a
// little-endian command word (selector, request code, byte count) followed by
// the payload: the value of a write, a zero 32-bit word for a read or a size
// query.
constexpr size_t kTunnelCommandBytes = 4;
// The largest control of the protocol; also the tunnel's reply buffer.
constexpr size_t kMaxControlBytes = 4096;
constexpr size_t kTunnelPacketCapacity = kTunnelCommandBytes + kMaxControlBytes;

constexpr uint32_t tunnel_command_word(uint8_t selector, uint8_t request, uint16_t byte_count) {
  return (static_cast<uint32_t>(selector) << 24) | (static_cast<uint32_t>(request) << 16) | byte_count;
}

// Writes the command word and the payload into `packet` and returns the
// packet's length. `packet` must hold kTunnelCommandBytes + payload bytes.
size_t build_tunnel_packet(std::span<uint8_t> packet, uint32_t command_word, std::span<const uint8_t> payload);

}  // namespace burnbox::camera
