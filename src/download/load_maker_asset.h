#pragma once

#include <cstdint>
#include <vector>

#include "flash/flash_camera.h"
#include "flash/maker_assets.h"
#include "image/fw_image.h"

namespace burnbox::download {

// The bytes of an asset: the named file, or the built-in stand-in. A real
// camera never receives a stand-in: without a named file the call refuses
// with a message saying which setting is missing. A named file that cannot be
// read, or whose size (or, for the loader image, header 0x89 0x26) is wrong,
// is refused with a message naming the file.
image::ImageResult load_maker_asset(flash::MakerAsset which, const flash::MakerAssets& assets, bool real_hardware,
                                    std::vector<uint8_t>& out);

// The asset for a procedure about to start on `fc`; false with the reason
// in the camera's refusal otherwise.
bool load_asset(flash::FlashCamera& fc, flash::MakerAsset which, std::vector<uint8_t>& out);

}  // namespace burnbox::download
