/*
 * Builds firmware images from descriptors, marks and offset tables. The ImageBuilder writers go
 * through put, which grows the buffer on demand, and return the builder so that calls chain; build
 * hands out a copy. The slot functions produce descriptors that the image functions place at given
 * offsets, and header_image also records where each part landed so that tests can compare. Offsets
 * in header tables are big-endian, while the ids in descriptors are little-endian.
 */
#include "flash/image_builder.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/maker_ids.h"

namespace burnbox::testing {

// A slot is a two-byte prefix, then a USB string descriptor: length, type 0x03 and two bytes per
// character. The length counts its own two header bytes, so "Maker" gives 2 * 5 + 2 = 12 in a slot
// of 14 bytes. It must fit one byte, which limits the text to 126 characters.
std::vector<uint8_t> string_slot(std::string_view text, uint8_t prefix_high) {
  const auto length = static_cast<uint8_t>(2 * text.size() + 2);
  std::vector<uint8_t> slot = {prefix_high, length, length, 0x03};
  for (char c : text) {
    slot.push_back(static_cast<uint8_t>(c));
    slot.push_back(0);
  }
  return slot;
}

// Two prefix bytes and the 18-byte device descriptor make 20 bytes, the step header_image relies
// on. The prefix also moves the ids up by two compared with usb2_descriptor: vid sits at 10, not
// 8.
std::vector<uint8_t> device_slot(uint16_t vid, uint16_t pid, uint16_t bcd, uint8_t serial_index) {
  std::vector<uint8_t> slot = {0x00, 0x12, 0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01,         0x40,
                               0,    0,    0,    0,    0,    0,    1,    2,    serial_index, 1};
  put_le16(slot.data() + 10, vid);
  put_le16(slot.data() + 12, pid);
  put_le16(slot.data() + 14, bcd);
  return slot;
}

std::vector<uint8_t> usb2_descriptor(uint16_t vid, uint16_t pid, uint16_t bcd) {
  std::vector<uint8_t> d = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
  put_le16(d.data() + 8, vid);
  put_le16(d.data() + 10, pid);
  put_le16(d.data() + 12, bcd);
  return d;
}

// Later writes replace earlier ones, so the order of calls counts. A write past the end enlarges
// the image, and any gap is filled with zeros whatever fill the constructor was given.
ImageBuilder& ImageBuilder::put(size_t offset, const std::vector<uint8_t>& bytes) {
  if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<long>(offset));
  return *this;
}

ImageBuilder& ImageBuilder::text(size_t offset, std::string_view ascii) {
  return put(offset, std::vector<uint8_t>(ascii.begin(), ascii.end()));
}

ImageBuilder& ImageBuilder::be16(size_t offset, uint16_t value) {
  return put(offset, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

ImageBuilder& ImageBuilder::le16(size_t offset, uint16_t value) {
  return put(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

ImageBuilder& ImageBuilder::be32(size_t offset, uint32_t value) {
  return put(offset, {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

ImageBuilder& ImageBuilder::byte(size_t offset, uint8_t value) { return put(offset, {value}); }

ImageBuilder& ImageBuilder::fill(size_t offset, size_t count, uint8_t value) {
  return put(offset, std::vector<uint8_t>(count, value));
}

// Also shortens the image; the fill byte applies just to bytes that are added.
ImageBuilder& ImageBuilder::resize(size_t size, uint8_t fill_byte) {
  bytes_.resize(size, fill_byte);
  return *this;
}

// The first three values are byte distances from the table, but end_entry is an entry number and
// must be doubled. For 0x16 the strings start at byte 32, which is entry 16, and the end entry 58
// lies at byte 116. Types not listed, such as 0x19 and 0x1B, get the layout of 0x17.
HeaderEntries header_entries(uint8_t header_type) {
  switch (header_type) {
    case 0x16:
      return {2, 22, 32, 58};
    case 0x17:
    case 0x18:
      return {2, 22, 34, 61};
    case 0x26:
      return {4, 26, 42, 78};
    default:
      return {2, 22, 34, 61};
  }
}

// Lays the parts out one after another, with "at" as the running offset. With the default spec the
// device slot is at 0x40 + 2 * 60 = 184, the strings run from 204 to 274, the 24 tail bytes end at
// 298 and the 32 spare bytes at 330, which is F. Offsets are stored in 16 bits, so the parts must
// end below 0x10000.
HeaderImage header_image(const HeaderSpec& spec) {
  const HeaderEntries entries = header_entries(spec.header_type);
  HeaderImage out;
  out.table = spec.table;
  out.strings_entry = entries.strings_entry;
  out.end_entry = entries.end_entry;
  ImageBuilder image(spec.size);
  image.byte(0, 0x89).byte(1, spec.header_type).be16(4, spec.table);
  image.be16(spec.table - entries.type_number_back, spec.type_number);

  // Device slot right after the table, then the strings.
  out.device_slot = static_cast<uint16_t>(spec.table + 2 * (entries.end_entry + 2));
  image.put(out.device_slot, device_slot(spec.vid, spec.pid, spec.bcd, spec.serial_index));
  image.be16(spec.table + entries.device_entry, out.device_slot);
  size_t at = out.device_slot + 20u;
  const size_t first_entry = entries.strings_entry / 2;
  for (size_t i = 0; i < spec.strings.size(); ++i) {
    auto slot = string_slot(spec.strings[i]);
    image.put(at, slot);
    image.be16(spec.table + 2 * (first_entry + i), static_cast<uint16_t>(at));
    out.strings.push_back(static_cast<uint16_t>(at));
    at += slot.size();
  }
  out.strings_end = static_cast<uint16_t>(at);
  // The entry after the last string holds the end of that string, so each slot ends where the next
  // entry points.
  image.be16(spec.table + 2 * (first_entry + spec.strings.size()), out.strings_end);
  // The tail: numbered bytes that the later entries point into.
  for (size_t i = 0; i < spec.tail; ++i) image.byte(at + i, static_cast<uint8_t>(0xA0 + i));
  // The remaining entries are spread over the tail by their number, so they do not rise steadily:
  // by default entry 23 points at 297 and entry 24 back at 274. The tail must not be empty here
  // because of the modulo.
  for (size_t entry = first_entry + spec.strings.size() + 1; entry < entries.end_entry; ++entry) {
    image.be16(spec.table + 2 * entry, static_cast<uint16_t>(at + (entry % spec.tail)));
  }
  at += spec.tail;
  image.fill(at, spec.spare, spec.spare_fill);
  at += spec.spare;
  out.end = static_cast<uint16_t>(at);
  image.be16(spec.table + 2 * entries.end_entry, out.end);
  // Data after F follows a changing pattern, which sets it apart from the uniform spare bytes.
  for (size_t i = at; i < spec.size; ++i) image.byte(i, static_cast<uint8_t>(i * 7 + 1));
  out.bytes = image.build();
  return out;
}

std::vector<uint8_t> image_c() { return ImageBuilder(0x9000).byte(0x8000, 0x12).build(); }

// Uses the device_slot layout from 0xB700: 0x12 at offset 1 and the ids from offset 10. The
// strings are 0x60 bytes apart, so one longer than 46 characters would be overwritten in part by
// the next.
std::vector<uint8_t> image_d(const std::vector<std::string>& strings) {
  ImageBuilder image(0xC000);
  image.byte(0xB701, 0x12).le16(0xB70A, 0x0C45).le16(0xB70C, 0x6340).le16(0xB70E, 0x0100);
  for (size_t i = 0; i < strings.size(); ++i) image.put(0xB7E0 + 0x60 * i, string_slot(strings[i]));
  return image.build();
}

// The same slot layout as in image_d, here at 0x6780 and combined with a 0x89 0x16 header. The
// strings are 80 bytes apart, which leaves room for 38 characters each.
std::vector<uint8_t> image_e_with_header(const std::vector<std::string>& strings) {
  ImageBuilder image(0x10000);
  image.byte(0, 0x89).byte(1, 0x16).byte(0x6781, 0x12);
  image.le16(0x678A, 0x0C45).le16(0x678C, 0x6362).le16(0x678E, 0x0203);
  for (size_t i = 0; i < strings.size(); ++i) image.put(0x7830 + 80 * i, string_slot(strings[i]));
  return image.build();
}

// A size below 0x2112 still yields 0x2112 bytes, because the second descriptor enlarges the image.
std::vector<uint8_t> image_f(size_t size) {
  const MakerIds& ids = maker_ids();
  ImageBuilder image(size);
  image.put(0x40, usb2_descriptor(ids.maker_vid, ids.reference_pid, 0xBEEF));
  image.put(0x2100, usb2_descriptor(0x0C45, 0x62C0, 0x0305));
  return image.build();
}

std::vector<uint8_t> image_j_marked() { return ImageBuilder(0x6000).text(11, "ZR61").build(); }

std::vector<uint8_t> image_k_single() {
  ImageBuilder image(0x8000);
  image.text(0x100, "CY").text(0x2000, "MOSS");
  image.le16(0x2088, 0x0C45).le16(0x208A, 0x6A00).le16(0x208C, 0x0110).be16(0x2092, 0x5A17);
  return image.build();
}

// The stage starts at 0x8000: its "DZ" and "MOSS" lie at 0x100 and 0x2000 from there, the
// distances image_k_single uses. The two parts carry different product ids, 0x6B00 and 0x6B01, so
// a reader's result shows which one it took.
std::vector<uint8_t> image_k_two_stage(bool with_moss) {
  ImageBuilder image(0x18000);
  image.text(0x100, "CY").text(0x7000, "CY").text(0x8100, "DZ");
  image.le16(0x7028, 0x0C45).le16(0x702A, 0x6B00).le16(0x702C, 0x0120);
  if (with_moss) {
    image.text(0xA000, "MOSS").le16(0xA088, 0x0C45).le16(0xA08A, 0x6B01).le16(0xA08C, 0x0121);
  }
  return image.build();
}

std::vector<uint8_t> image_m() {
  HeaderSpec spec;
  spec.header_type = 0x19;
  spec.size = 0x4800;
  spec.table = 0x80;
  HeaderImage header = header_image(spec);
  ImageBuilder image(0);
  // Written after the header image, because put would otherwise overwrite these fields. They end
  // at byte 77, below the type number at 126 and the table at 128, so the header stays intact.
  image.put(0, header.bytes).text(62, "IT").le16(64, 0x6C00).be16(66, 0x0102).le16(76, 0x0C45);
  return image.build();
}

}  // namespace burnbox::testing
