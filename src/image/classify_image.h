#pragma once

#include <cstdint>
#include <span>

#include "image/fw_image.h"

namespace burnbox::image {

// The image code of an image, 'c' to 'n'. Offsets the rules test that the
// image does not hold count as not matching.
ImageCode classify_image(std::span<const uint8_t> image);

}  // namespace burnbox::image
