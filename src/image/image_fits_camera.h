#pragma once

#include <cstdint>
#include <span>

#include "image/fw_image.h"

namespace burnbox::image {

// True when an image of this code may be written into a camera of this
// family. Codes that name one family fit only it; the others fit every family.
bool image_fits_camera(ImageCode code, std::span<const uint8_t> image, FamilyCode family);

}  // namespace burnbox::image
