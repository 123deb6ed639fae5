#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/status.h"

namespace burnbox::flash {

// A firmware image's one-letter code, 'c' to 'n'. It shares the alphabet of
// the camera's family code but not its meaning: which codes go into which
// families is image_fits_camera's business.
using ImageCode = char;

// A camera's chip family, 'f' to 'o' ('d' undecided).
using FamilyCode = char;

// The windows keep images in a 0x40000-byte buffer; no image is longer.
constexpr size_t kMaxImageSize = 0x40000;

// The bytes of a .bin file as they go into the flash from address 0; the
// vector's size is the image length.
struct FwImage {
  std::vector<uint8_t> bytes;
};

// What an image operation that can refuse reports: kOk, or kFail with a text
// for the operator naming what is wrong.
struct ImageResult {
  Status status = kOk;
  std::string message;

  bool ok() const { return status == kOk; }
  static ImageResult failure(std::string text) { return {kFail, std::move(text)}; }
};

// Reads a whole image file. Refuses an empty file, a file above
// kMaxImageSize and an unreadable file with a message naming the file.
ImageResult read_image_file(const std::filesystem::path& path, FwImage& image);

}  // namespace burnbox::flash
