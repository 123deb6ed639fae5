#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnbox::image {

// A string slot: a big-endian 16-bit length followed by a USB string
// descriptor (bLength, type 3, UTF-16LE text). The descriptor's own bLength
// byte (slot byte 2) gives the slot's size: length + 2.
struct StringSlot {
  uint32_t offset = 0;
  uint8_t length = 0;          // descriptor length
  std::vector<uint8_t> bytes;  // the whole slot, length + 2 bytes

  size_t size() const { return size_t{length} + 2; }
};

// Strings 0, 1 and 2 of a layout: what the string rules write.
constexpr int kManufacturerString = 0;
constexpr int kProductString = 1;
constexpr int kSerialString = 2;

// Where one image keeps its type number, ids and string slots. Offsets that
// an image code does not have are empty.
struct ImageLayout {
  std::optional<uint32_t> type_number_offset;
  std::optional<uint32_t> vid_offset;
  std::optional<uint32_t> pid_offset;
  std::optional<uint32_t> bcd_offset;
  // iManufacturer, iProduct, iSerialNumber and the number of configurations,
  // the four bytes after bcdDevice in a device descriptor.
  std::optional<uint32_t> string_index_offset;
  // Empty, three or five slots.
  std::vector<StringSlot> strings;
  // Images that keep their strings at fixed places: the three places that
  // receive strings 0, 1 and 2 (first, middle and last fixed slot), and the
  // room each place has before the next.
  std::optional<std::array<uint32_t, 3>> fixed_slots;
  size_t fixed_slot_room = 0;
};

}  // namespace burnbox::image
