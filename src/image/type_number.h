#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/flash_reader.h"
#include "image/fw_image.h"
#include "image/image_layout.h"

namespace burnbox::image {

// The type number stored in the camera's flash as the window shows it:
// "%.4x" for families 'h', 'i', 'j', 'k'; for 'n' "%02X%02X" of the first
// two bytes at its controller address (second first), "FFFF" when that read
// fails; empty for the other families. A failing read of 'h' to 'k' gives a
// non-kOk status and empty text.
[[nodiscard]] Status read_type_number(FlashReader& camera, std::string& text);

// The image's own type number: the big-endian word at the layout's offset.
std::optional<uint16_t> image_type_number(std::span<const uint8_t> image, const ImageLayout& layout);

// The image's bcdDevice as the window shows it: little-endian at the layout's
// offset, big-endian for image code 'm'.
std::optional<uint16_t> image_bcd_device(std::span<const uint8_t> image, const ImageLayout& layout, ImageCode code);

}  // namespace burnbox::image
