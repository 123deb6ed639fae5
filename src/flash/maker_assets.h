#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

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

}  // namespace burnbox::flash
