#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// Pieces of the stream downloads to the camera's loader.

// ISP enable values (selector 9).
constexpr uint8_t kIspLeave = 0;
constexpr uint8_t kIspOpen = 1;
constexpr uint8_t kIspOpenLoaderImage = 3;

// The block of `length` bytes at `offset` as it is sent: the image's bytes,
// padded with 0xFF after the image's end.
std::vector<uint8_t> stream_block(std::span<const uint8_t> image, uint32_t offset, uint32_t length);

// One byte to a selector.
[[nodiscard]] Status put_byte(XuLink& link, uint8_t selector, uint8_t value);
// One byte from a selector; `value` is left as it was unless read.
[[nodiscard]] Status get_byte(XuLink& link, uint8_t selector, uint8_t& value);

}  // namespace burnbox::flash
