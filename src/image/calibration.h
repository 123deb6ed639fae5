#pragma once

#include <cstdint>
#include <vector>

#include "image/flash_reader.h"
#include "image/fw_image.h"

namespace burnbox::image {

// Carries the camera's calibration blocks into the image before a download,
// when the camera's flash marks them ('0', 'd', 'x'), and marks the image so
// that the next download keeps them again. Without marks nothing changes; a
// failing read after the marks were seen, or a block the image cannot hold,
// refuses and leaves the image as it was, so that a download never silently
// erases a camera's calibration.
ImageResult carry_calibration(std::vector<uint8_t>& image, FlashReader& camera);

}  // namespace burnbox::image
