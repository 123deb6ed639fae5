#pragma once

#include <cstdint>
#include <span>

#include "flash/flash_type_table.h"
#include "image/fw_image.h"
#include "image/image_layout.h"
#include "image/locate_image_fields.h"

// What the product reads from an image before it writes it: its code, where
// it keeps its ids, type number and strings, and the string mode it uses.
namespace burnbox::image {

struct ImageAnalysisRequest {
  // Locating may mark a blank string area of a family 'f' image in the top
  // mode: pass a copy where the image itself must stay as it is.
  std::span<uint8_t> image{};
  // The camera's flash type; unknown where no camera is at hand.
  flash::FlashType flash_type = flash::kFlashTypeUnknown;
  // [PARALLEL_FLASH] PF_STRING_LOC.
  int string_location = kStringLocSearch;
};

struct ImageAnalysis {
  ImageCode code = ImageCode::kC;
  ImageLayout layout;
  // The string location asked for, and the one the image is read with (an
  // image of code 'f' may keep its strings elsewhere).
  int string_location = kStringLocSearch;
  int string_mode = kStringLocSearch;
  // Why a field could not be located; the fields inside are still filled.
  ImageResult located;
};

ImageAnalysis analyse_image(const ImageAnalysisRequest& request);

}  // namespace burnbox::image
