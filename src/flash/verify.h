#pragma once

#include <cstdint>
#include <span>

namespace burnbox::flash {

class XuLink;

// Compares flash regions with an image, read through the flash service.
// Presets: 1 = 0x0000 to 0x1FFF, 2 = 0x2000 to 0xCFFF, 3 = 0xD000 to 0xFFFF,
// 4 = 0x0000 to 0xFFFF (each against the same offsets of the image); any
// other count compares the image's first `count` bytes with the flash from
// 0. 1 equal, 0 different (or unreadable, or an image too short for the
// region).
int verify_regions(XuLink& link, std::span<const uint8_t> image, uint8_t flash_type, uint32_t count);

// The multi-camera window's check after a burn: the first 64 KiB of the
// flash (family 'l' through the parallel read) against the first `length`
// bytes of the image, with the areas that differ from camera to camera masked
// in both (family 'h': 0x4000 to 0x4FFF and byte 0x501F; 'i': 0x5000 to
// 0x5FFF and byte 0x6010; the others but 'l': byte 2 and the serial-number
// area to the end). Returns -1 when equal, else the offset of the last
// difference; 0 when the flash could not be read. `work` is a scratch buffer
// of at least 64 KiB.
int compare_with_flash(XuLink& link, std::span<const uint8_t> image, std::span<uint8_t> work, uint32_t length,
                       uint8_t flash_type, char family);

}  // namespace burnbox::flash
