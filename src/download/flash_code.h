#pragma once

#include <cstdint>
#include <span>

#include "flash/flash_type.h"
#include "image/fw_image.h"

namespace burnbox::download {

// Writes the flash-code byte that tells the camera's firmware which command
// set its flash needs, at the place the camera's family keeps it. Families
// without a flash-code byte, and images too short to hold it, are left alone.
// Always true.
bool patch_flash_code(std::span<uint8_t> image, flash::FlashType flash_type, image::FamilyCode family);

}  // namespace burnbox::download
