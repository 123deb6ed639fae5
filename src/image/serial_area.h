#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image/flash_reader.h"
#include "image/fw_image.h"

namespace burnbox::image {

// serial_area_address's answer for a camera without a serial-number area.
constexpr uint32_t kNoSerialArea = 0xFFFF;

// The flash address of the camera's serial-number area: fixed for families
// 'h' and 'i', read from the header table in the flash for 'j', 'k' and 'm'
// (kNoSerialArea when the flash holds no header or a read fails), none for
// the others.
uint32_t serial_area_address(FlashReader& camera);

// The helper file that keeps a camera's serial-number area (1 or 2) between
// the read and the burn of a rework, in the user's private temporary folder.
std::filesystem::path serial_helper_file(FamilyCode family, int area);

// Rework: copies the camera's serial-number areas (or, where the camera has
// none, the last saved ones or built-in defaults) into the image before it is
// burned, so that the camera keeps its identity. The image keeps its length.
// A camera read that fails, an area that does not fit the image, or a helper
// file that cannot be saved refuses the rework and leaves the image as it was.
ImageResult keep_serial_area(std::vector<uint8_t>& image, FlashReader& camera);

}  // namespace burnbox::image
