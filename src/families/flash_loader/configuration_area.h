#pragma once

#include <cstdint>
#include <vector>

#include "image/flash_reader.h"
#include "image/fw_image.h"

namespace burnbox::families::flash_loader {

// Rework: copies the identity records and string slots that the
// camera's configuration block ("MOSS") selects from the flash into the
// image, at the image offsets that correspond to the same flash addresses.
// Nothing is kept when the camera has no such block or no valid selector; a
// failing read or a record outside the image refuses and leaves the image as
// it was.
image::ImageResult keep_configuration_area(std::vector<uint8_t>& image, image::FlashReader& camera);

}  // namespace burnbox::families::flash_loader
