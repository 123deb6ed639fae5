#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/status.h"
#include "camera/family_code.h"

namespace burnbox::image {

// A firmware image's code: the kind of image, told by its header and its
// descriptors. Codes are known by a letter, 'c' to 'n', wherever people see
// them; they share the letters of the chip families but not their meaning:
// which codes fit which families is image_fits_camera's business.
enum class ImageCode : char {
  kC = 'c',
  kD = 'd',
  kE = 'e',
  kF = 'f',
  kG = 'g',
  kH = 'h',
  kI = 'i',
  kJ = 'j',
  kK = 'k',
  kL = 'l',
  kM = 'm',
  kN = 'n',
};

// The code's letter, as logs and the inspector show it.
constexpr char letter(ImageCode code) { return static_cast<char>(code); }
// Writes the code's letter (for test and trace messages).
std::ostream& operator<<(std::ostream& out, ImageCode code);

using camera::FamilyCode;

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

}  // namespace burnbox::image
