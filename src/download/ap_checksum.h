#pragma once

#include <cstdint>
#include <span>

namespace burnbox::download {

// The host's checksum of a stream download: the XOR of every byte sent. When
// the last block of `block` bytes is padded with 0xFF, each padding byte is
// sent too and flips all eight bits, so an odd count of padding bytes
// inverts the result.
uint8_t ap_checksum(std::span<const uint8_t> data, uint32_t block = 0);

}  // namespace burnbox::download
