#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/image_view.h"

// Marks and signatures that image rules look for.
namespace burnbox::image {

constexpr uint8_t kHeaderMark = 0x89;
constexpr uint8_t kUsbDescriptorLength = 0x12;

// Header types of the header-carrying images (byte 1 after 0x89).
constexpr uint8_t kHeaderOkapi = 0x16;
constexpr uint8_t kHeaderLynxA = 0x17;
constexpr uint8_t kHeaderLynxB = 0x18;
constexpr uint8_t kHeaderMcmA = 0x19;
constexpr uint8_t kHeaderMcmB = 0x1B;
constexpr uint8_t kHeaderIbex = 0x26;

// Offset of the big-endian header table offset G in a header image.
constexpr size_t kHeaderTableWord = 4;

// USB device descriptor openings the rules search for (bLength, type, bcdUSB,
// class, subclass, protocol, max packet).
constexpr uint8_t kUsb2Descriptor[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
constexpr uint8_t kUsb3Descriptor[] = {0x12, 0x01, 0x00, 0x03, 0xEF, 0x02, 0x01, 0x09};

// Field offsets from the start of a found USB device descriptor.
constexpr size_t kDescriptorVid = 8;
constexpr size_t kDescriptorPid = 10;
constexpr size_t kDescriptorBcd = 12;

// Offsets of the fields in a device descriptor slot (a big-endian length
// followed by the descriptor).
constexpr size_t kSlotVid = 10;
constexpr size_t kSlotPid = 12;
constexpr size_t kSlotBcd = 14;
constexpr size_t kSlotSerialIndex = 18;
constexpr size_t kDeviceSlotSize = 20;

inline bool is_header_image(const ImageView& image) { return image.is(0, kHeaderMark); }

// True for a header image whose type lies in [low, high].
inline bool has_header_type(const ImageView& image, uint8_t low, uint8_t high) {
  auto type = image.byte(1);
  return is_header_image(image) && type && *type >= low && *type <= high;
}

// The loader-plus-application layout of family 'n' images: "CY" at 0x100 and
// at 0x7000, "DZ" at 0x8100 and more than 64 KiB.
inline bool is_two_stage_image(const ImageView& image) {
  return image.matches(0x100, {'C', 'Y'}) && image.matches(0x7000, {'C', 'Y'}) && image.matches(0x8100, {'D', 'Z'}) &&
         image.size() > 0x10000;
}

// The first offset in [from, to) where `pattern` starts with all of it inside
// the image, skipping `skip` earlier matches.
std::optional<size_t> find_pattern(const ImageView& image, std::span<const uint8_t> pattern, size_t from, size_t to,
                                   int skip = 0);

}  // namespace burnbox::image
