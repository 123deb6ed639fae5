#pragma once

#include <cstdint>
#include <span>

#include "flash/flash_type.h"
#include "image/fw_image.h"
#include "image/image_layout.h"

namespace burnbox::image {

// Where a family 'f' image keeps its strings ([PARALLEL_FLASH] PF_STRING_LOC):
// searched descriptor only, the top of the first 64 KiB, or the string block.
constexpr int kStringLocSearch = 0;
constexpr int kStringLocTop = 1;
constexpr int kStringLocBlock = 2;

// Fills `layout` with where the image of this code keeps its type number, ids
// and string slots. `string_mode` is used (and may be changed) for code 'f'
// only; in the top mode a blank 256-byte area at 0xFF00 gets its 0x5A 0x3C
// mark in `image`. Code 'n' has no layout and fails. A field that the rules
// place outside the image, or a slot running past its end, leaves that field
// out and fails with a message naming it; the fields inside are still filled.
ImageResult locate_image_fields(std::span<uint8_t> image, flash::FlashType flash_type, ImageCode code,
                                ImageLayout& layout, int& string_mode);

// The big-endian header table offset G of a header image.
std::optional<uint32_t> header_table_offset(std::span<const uint8_t> image);

// The device descriptor slot of a header image, by its header type (with the
// repeated-descriptor shift of the 0x17/0x18 headers), if it lies inside.
std::optional<uint32_t> device_descriptor_slot(std::span<const uint8_t> image);

}  // namespace burnbox::image
