#include "image/identity_block.h"

#include <algorithm>
#include <initializer_list>

#include "base/byte_order.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/locate_image_fields.h"

namespace burnbox::image {
namespace {

constexpr size_t kIdentityBlockSize = 0x10000;
constexpr size_t kIdRecordAt = 0xEA00;
constexpr size_t kBcdRecordAt = 0xEB00;
constexpr uint8_t kIdRecordTag[] = {0x00, 0x08};
constexpr uint8_t kBcdRecordTag[] = {0x00, 0x04};
constexpr size_t kDescriptorSearchFrom = 0x2000;

uint16_t id_at(std::span<const uint8_t> image, const std::optional<uint32_t>& offset) {
  return offset ? ImageView(image).le16(*offset).value_or(0) : 0;
}

// Writes the tag, then the words low byte first. The second tag byte equals the number of bytes
// that follow: 8 for the four id words, 4 for the two bcdDevice words.
void put_record(std::vector<uint8_t>& block, size_t at, std::span<const uint8_t> tag,
                std::initializer_list<uint16_t> words) {
  std::copy(tag.begin(), tag.end(), block.begin() + at);
  at += tag.size();
  for (uint16_t word : words) {
    put_le16(block.data() + at, word);
    at += 2;
  }
}

// The record's words, each followed by its complement, after its tag.
std::optional<std::vector<uint16_t>> record_words(const ImageView& view, size_t at, std::span<const uint8_t> tag,
                                                  size_t words) {
  if (!view.matches(at, tag)) return std::nullopt;
  std::vector<uint16_t> out;
  for (size_t i = 0; i < words; ++i) {
    const std::optional<uint16_t> word = view.le16(at + tag.size() + 2 * i);
    const std::optional<uint16_t> complement = view.le16(at + tag.size() + 2 * (words + i));
    if (!word || !complement || *word != static_cast<uint16_t>(~*complement)) return std::nullopt;
    out.push_back(*word);
  }
  return out;
}

}  // namespace

UsbIds ids_in_image(std::span<const uint8_t> image, const ImageLayout& layout) {
  return {id_at(image, layout.vid_offset), id_at(image, layout.pid_offset), id_at(image, layout.bcd_offset)};
}

void put_id(std::span<uint8_t> image, const std::optional<uint32_t>& offset, uint16_t value) {
  if (offset && ImageView(image).contains(*offset, 2)) put_le16(image.data() + *offset, value);
}

std::optional<UsbIds> adopt_descriptor_ids(std::span<uint8_t> image, const ImageLayout& layout, int string_mode) {
  if (string_mode != kStringLocTop) return std::nullopt;
  const UsbIds in_image = ids_in_image(image, layout);
  if (in_image.vid != 0 || in_image.pid != 0 || in_image.bcd != 0) return std::nullopt;
  const ImageView view(image);
  const std::optional<size_t> at = find_pattern(view, kUsb2Descriptor, kDescriptorSearchFrom, view.size());
  if (!at) return std::nullopt;
  const UsbIds ids{view.le16(*at + kDescriptorVid).value_or(0), view.le16(*at + kDescriptorPid).value_or(0),
                   view.le16(*at + kDescriptorBcd).value_or(0)};
  put_id(image, layout.vid_offset, ids.vid);
  put_id(image, layout.pid_offset, ids.pid);
  put_id(image, layout.bcd_offset, ids.bcd);
  return ids;
}

std::vector<uint8_t> make_identity_block(const UsbIds& ids, const ImageLayout& layout, uint8_t fill, bool swap) {
  std::vector<uint8_t> block(kIdentityBlockSize, fill);
  block[0] = 0xFF;
  // `~` works on int, hence the casts: 0x1234 gives 0xEDCB. The vendor id lands at 0xEA02, where
  // kFixedBlock in locate_image_fields.cpp expects it.
  put_record(block, kIdRecordAt, kIdRecordTag,
             {ids.vid, ids.pid, static_cast<uint16_t>(~ids.vid), static_cast<uint16_t>(~ids.pid)});
  put_record(block, kBcdRecordAt, kBcdRecordTag, {ids.bcd, static_cast<uint16_t>(~ids.bcd)});
  for (size_t i = 0; i < layout.strings.size() && i < 3; ++i) {
    size_t source = i;
    // Place 0 takes the bytes of slot 2 and the reverse, while each place keeps its own offset. A
    // layout with any strings must therefore have at least three.
    if (swap && i != kProductString) source = i == kManufacturerString ? kSerialString : kManufacturerString;
    const StringSlot& place = layout.strings[i];
    const StringSlot& slot = layout.strings[source];
    // A slot that would run past the block is left out.
    if (place.offset + slot.bytes.size() <= block.size()) {
      std::copy(slot.bytes.begin(), slot.bytes.end(), block.begin() + place.offset);
    }
  }
  return block;
}

std::optional<UsbIds> ids_in_identity_block(std::span<const uint8_t> block) {
  const ImageView view(block);
  const std::optional<std::vector<uint16_t>> ids = record_words(view, kIdRecordAt, kIdRecordTag, 2);
  const std::optional<std::vector<uint16_t>> bcd = record_words(view, kBcdRecordAt, kBcdRecordTag, 1);
  if (!ids || !bcd) return std::nullopt;
  return UsbIds{(*ids)[0], (*ids)[1], (*bcd)[0]};
}

}  // namespace burnbox::image
