#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/result.h"
#include "camera/family_code.h"
#include "flash/flash_type.h"

namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// Bytes [from, to) of the flash.
struct FlashArea {
  uint32_t from;
  uint32_t to;
};

// The areas a family's cameras write on their own after a download, which
// therefore differ from the image: family 'h' 0x4000 to 0x4FFF and byte
// 0x501F, 'i' 0x5000 to 0x5FFF and byte 0x6010, 'l' none, the others byte 2
// (the flash code) and the serial-number area from `serial_area()` to the end
// of `length` (read only for those families).
std::vector<FlashArea> camera_own_areas(camera::FamilyCode family, const std::function<uint32_t()>& serial_area,
                                        uint32_t length);

// The offset of the last byte below `length` where `flash` and `image` differ
// outside `ignored`; -1 when none does. Both must hold `length` bytes.
int last_difference(std::span<const uint8_t> flash, std::span<const uint8_t> image, uint32_t length,
                    const std::vector<FlashArea>& ignored);

// The multi-camera window's check after a burn: the first 64 KiB of the
// flash (family 'l' through the parallel read) against the first `length`
// bytes of the image, with the areas that differ from camera to camera masked
// in both (family 'h': 0x4000 to 0x4FFF and byte 0x501F; 'i': 0x5000 to
// 0x5FFF and byte 0x6010; the others but 'l': byte 2 and the serial-number
// area to the end). kOk when equal; kFail naming the offset of the last
// difference, or saying that the flash could not be read. `work` is a
// scratch buffer of at least 64 KiB.
Result compare_with_flash(flash::XuLink& link, std::span<const uint8_t> image, std::span<uint8_t> work, uint32_t length,
                          flash::FlashType flash_type, camera::FamilyCode family);

}  // namespace burnbox::download
