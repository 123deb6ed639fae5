#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image/fw_image.h"

namespace burnbox::flash {

// The maker's files a station with real cameras names in its settings. An
// empty path means this project's built-in stand-in, which only the virtual
// bench understands.
struct MakerAssets {
  // The 8 KiB flash loader image of the family 'm' parallel-flash download.
  std::filesystem::path loader_image{};
  // The 0x2000-byte boot block of family 'l' controllers.
  std::filesystem::path boot_block{};
};

enum class MakerAsset { kLoaderImage, kBootBlock };

constexpr uint32_t kLoaderImageSize = 8 * 1024;
constexpr uint32_t kBootBlockSize = 0x2000;

// The bytes of an asset: the named file, or the built-in stand-in. A real
// camera never receives a stand-in: without a named file the call refuses
// with a message saying which setting is missing. A named file that cannot be
// read, or whose size (or, for the loader image, header 0x89 0x26) is wrong,
// is refused with a message naming the file.
image::ImageResult load_maker_asset(MakerAsset which, const MakerAssets& assets, bool real_hardware,
                                    std::vector<uint8_t>& out);

}  // namespace burnbox::flash
