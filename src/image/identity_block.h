#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/image_layout.h"

namespace burnbox::image {

// A camera's USB ids as an image or a block carries them.
struct UsbIds {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd = 0;
};

// The ids at the layout's offsets (little-endian); an offset the layout
// lacks, or one outside the image, reads 0.
UsbIds ids_in_image(std::span<const uint8_t> image, const ImageLayout& layout);

// Writes one id at a layout offset, when the image has it.
void put_id(std::span<uint8_t> image, const std::optional<uint32_t>& offset, uint16_t value);

// Images of code 'f' whose id fields are all blank, with the strings kept at
// the top of the image, take their ids from the image's own USB 2 device
// descriptor (searched from 0x2000): they are written into the id fields and
// returned. Nothing changes, and nothing is returned, in any other case.
std::optional<UsbIds> adopt_descriptor_ids(std::span<uint8_t> image, const ImageLayout& layout, int string_mode);

// The 64 KiB block in which family 'l' keeps the identity of an image of code
// 'f': byte 0 is 0xFF and every other byte `fill`, except the vendor/product
// record at 0xEA00, the bcdDevice record at 0xEB00 (each id followed by its
// ones' complement, so the boot code can tell a written record from a blank
// one) and the layout's three string slots at their offsets. With `swap`, the
// manufacturer and serial-number strings exchange places.
std::vector<uint8_t> make_identity_block(const UsbIds& ids, const ImageLayout& layout, uint8_t fill, bool swap);

// The ids such a block holds; nothing when either record is not intact (a
// blank or torn block, which the boot code ignores).
std::optional<UsbIds> ids_in_identity_block(std::span<const uint8_t> block);

}  // namespace burnbox::image
