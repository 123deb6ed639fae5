#include "image/classify_image.h"

#include <optional>

#include "base/maker_ids.h"
#include "image/image_marks.h"

namespace burnbox::image {
namespace {

// Where the older layouts keep the bLength byte of their device descriptor.
constexpr size_t kDescriptorAtC = 0x8000;
constexpr size_t kDescriptorAtD = 0xB701;
constexpr size_t kDescriptorAtE = 0x6781;  // 26497

// The only length of an 'm' image; one byte more makes it 'l'.
constexpr size_t kKiwiImageSize = 0x4800;

// The boot-code descriptor that marks a family 'f' image: the maker's
// reference loader ids with a bcdDevice above 0xBEEE.
constexpr uint16_t kBootCodeBcdAbove = 0xBEEE;
constexpr size_t kBootCodeSearchEnd = 8192;

std::optional<ImageCode> classify_header(const ImageView& image) {
  // The dereference relies on the caller having checked that byte 1 exists.
  switch (*image.byte(1)) {
    case kHeaderOkapi:
      return image.is(kDescriptorAtE, kUsbDescriptorLength) ? ImageCode::kE : ImageCode::kH;
    case kHeaderLynxA:
    case kHeaderLynxB:
      return ImageCode::kG;
    case kHeaderIbex:
      return ImageCode::kI;
    default:
      return std::nullopt;
  }
}

bool has_boot_code_descriptor(const ImageView& image) {
  const MakerIds& ids = maker_ids();
  for (size_t at = 0; at < kBootCodeSearchEnd; ++at) {
    auto found = find_pattern(image, kUsb2Descriptor, at, kBootCodeSearchEnd);
    if (!found) return false;
    // The loop's ++at steps past this match, so a descriptor with other ids does not end the
    // search.
    at = *found;
    auto vid = image.le16(at + kDescriptorVid);
    auto pid = image.le16(at + kDescriptorPid);
    auto bcd = image.le16(at + kDescriptorBcd);
    if (vid == ids.maker_vid && pid == ids.reference_pid && bcd && *bcd > kBootCodeBcdAbove) return true;
  }
  return false;
}

}  // namespace

ImageCode classify_image(std::span<const uint8_t> bytes) {
  ImageView image(bytes);
  if (image.is(0, kHeaderMark) && (image.is(1, kHeaderMcmA) || image.is(1, kHeaderMcmB))) {
    return image.matches(62, {'I', 'T'}) && image.size() == kKiwiImageSize ? ImageCode::kM : ImageCode::kL;
  }
  // Tested before classify_header(), so an image starting 0x89 0x16 with bytes 6 to 10 all 0xFF is
  // 'j', not 'e' or 'h'.
  if (image.matches(11, {'Z', 'R', '6', '1'}) || image.all(6, 5, 0xFF)) return ImageCode::kJ;
  if (image.is(0, kHeaderMark) && image.byte(1)) {
    if (std::optional<ImageCode> code = classify_header(image)) return *code;
  }
  if (image.is(kDescriptorAtC, kUsbDescriptorLength)) return ImageCode::kC;
  if (image.is(kDescriptorAtD, kUsbDescriptorLength)) return ImageCode::kD;
  if (image.is(kDescriptorAtE, kUsbDescriptorLength)) return ImageCode::kE;
  // False for an image too short to hold both bytes, since a missing byte does not equal zero.
  bool blank_at_100 = image.is(0x100, 0) && image.is(0x101, 0);
  if (image.matches(0x100, {'C', 'Y'}) || (blank_at_100 && image.matches(0x7100, {'C', 'Y'})) ||
      image.matches(0x100, {'D', 'Z'})) {
    return ImageCode::kK;
  }
  if (has_boot_code_descriptor(image)) return ImageCode::kF;
  return ImageCode::kN;
}

}  // namespace burnbox::image
