#pragma once

#include <cstdint>
#include <span>

#include "camera/family_code.h"

namespace burnbox::flash {

class XuLink;

// The multi-camera window's check after a burn: the first 64 KiB of the
// flash (family 'l' through the parallel read) against the first `length`
// bytes of the image, with the areas that differ from camera to camera masked
// in both (family 'h': 0x4000 to 0x4FFF and byte 0x501F; 'i': 0x5000 to
// 0x5FFF and byte 0x6010; the others but 'l': byte 2 and the serial-number
// area to the end). Returns -1 when equal, else the offset of the last
// difference; 0 when the flash could not be read. `work` is a scratch buffer
// of at least 64 KiB.
int compare_with_flash(XuLink& link, std::span<const uint8_t> image, std::span<uint8_t> work, uint32_t length,
                       uint8_t flash_type, camera::FamilyCode family);

}  // namespace burnbox::flash
