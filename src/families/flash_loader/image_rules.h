#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "families/image_rules.h"
#include "image/flash_reader.h"
#include "image/fw_image.h"

// Where this family's loader keeps what the camera carries from burn to burn.
namespace burnbox::families::flash_loader {

// The camera's 3072-byte calibration block, in the sector 0x3000 above the
// stage, goes into the image at the same place when both sides mark it.
image::ImageResult carry_calibration_block(std::vector<uint8_t>& image, image::FlashReader& camera);

// The type number is two bytes at a controller address (second first),
// "FFFF" when the layout register cannot be read.
[[nodiscard]] Status read_type_number(image::FlashReader& camera, std::string& text);

// The family's image rules, as the image layer asks them.
const FamilyImageRules& image_rules();

}  // namespace burnbox::families::flash_loader
