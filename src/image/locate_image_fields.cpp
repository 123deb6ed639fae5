#include "image/locate_image_fields.h"

#include <initializer_list>

#include "base/maker_ids.h"
#include "base/text.h"
#include "flash/flash_type_table.h"
#include "image/image_marks.h"

namespace burnbox::image {
namespace {

constexpr int kStringCount = 5;
constexpr size_t kSearchEnd = 0x10000;
// Agrees with classify_image.cpp, which asks for a value above 0xBEEE, so both treat the same
// descriptors as boot code.
constexpr uint16_t kBootCodeBcdFrom = 0xBEEF;

// Header table words used by the header codes, as byte offsets from G.
struct HeaderRule {
  ImageCode code;
  int type_number_back;  // type number at G - this (0: none)
  size_t device_slot_entry;
  size_t strings_entry;
  bool repeated_descriptor_shift;
};

constexpr HeaderRule kHeaderRules[] = {
    {.code = image::ImageCode::kH,
     .type_number_back = 2,
     .device_slot_entry = 22,
     .strings_entry = 32,
     .repeated_descriptor_shift = false},
    {.code = image::ImageCode::kG,
     .type_number_back = 2,
     .device_slot_entry = 22,
     .strings_entry = 34,
     .repeated_descriptor_shift = true},
    {.code = image::ImageCode::kI,
     .type_number_back = 4,
     .device_slot_entry = 26,
     .strings_entry = 42,
     .repeated_descriptor_shift = false},
    {.code = image::ImageCode::kL,
     .type_number_back = 2,
     .device_slot_entry = 22,
     .strings_entry = 34,
     .repeated_descriptor_shift = false},
};

// Codes whose fields sit at fixed offsets.
struct FixedRule {
  ImageCode code;
  uint32_t vid, pid, bcd;
  uint32_t first_string;
  uint32_t string_step;
  int string_count;
  size_t room;
};

constexpr FixedRule kFixedD = {.code = image::ImageCode::kD,
                               .vid = 0xB70A,
                               .pid = 0xB70C,
                               .bcd = 0xB70E,
                               .first_string = 0xB7E0,
                               .string_step = 0x60,
                               .string_count = 3,
                               .room = 0x60};
constexpr FixedRule kFixedE = {.code = image::ImageCode::kE,
                               .vid = 0x678A,
                               .pid = 0x678C,
                               .bcd = 0x678E,
                               .first_string = 0x7830,
                               .string_step = 80,
                               .string_count = 5,
                               .room = 80};
// Family 'f' in the top mode and the string-block mode.
constexpr FixedRule kFixedTop = {.code = image::ImageCode::kF,
                                 .vid = 0xFFCA,
                                 .pid = 0xFFCC,
                                 .bcd = 0xFFD4,
                                 .first_string = 0xFF02,
                                 .string_step = 0x42,
                                 .string_count = 3,
                                 .room = 0x42};
constexpr FixedRule kFixedBlock = {.code = image::ImageCode::kF,
                                   .vid = 0xEA02,
                                   .pid = 0xEA04,
                                   .bcd = 0xEB02,
                                   .first_string = 0xE000,
                                   .string_step = 0x100,
                                   .string_count = 3,
                                   .room = 0x100};

constexpr size_t kTopArea = 0xFF00;
constexpr size_t kTopAreaSize = 256;
constexpr uint8_t kTopMark[] = {0x5A, 0x3C};

// Fills a layout field by field and remembers the first field that falls
// outside the image.
class Locator {
 public:
  Locator(ImageView image, ImageLayout& layout) : image_(image), layout_(layout) {}

  void fault(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
  }
  const std::string& fault_text() const { return fault_; }

  std::optional<uint32_t> header_entry(uint32_t table, size_t byte_offset, const char* what) {
    auto word = image_.be16(table + byte_offset);
    if (!word)
      fault(
          format("the header table entry of the %s (offset 0x%zX) lies outside the image", what, table + byte_offset));
    return word;
  }

  // Leaves the field as it was when the two bytes do not fit, so a field set earlier keeps its old
  // offset.
  void word_field(std::optional<uint32_t>& field, uint32_t offset, const char* what) {
    if (image_.contains(offset, 2)) {
      field = offset;
    } else {
      fault(format("the %s at 0x%X lies outside the image (%zu bytes)", what, offset, image_.size()));
    }
  }

  void ids(uint32_t vid, uint32_t pid, uint32_t bcd) {
    word_field(layout_.vid_offset, vid, "vendor id");
    word_field(layout_.pid_offset, pid, "product id");
    word_field(layout_.bcd_offset, bcd, "bcdDevice");
  }

  void found_descriptor(size_t at) {
    ids(static_cast<uint32_t>(at + kDescriptorVid), static_cast<uint32_t>(at + kDescriptorPid),
        static_cast<uint32_t>(at + kDescriptorBcd));
    // Bytes 14 to 17 of the descriptor. When the image ends before them, the offset stays empty
    // and no fault is noted.
    if (image_.contains(at + kDescriptorBcd + 2, 4)) layout_.string_index_offset = at + kDescriptorBcd + 2;
  }

  void device_slot(uint32_t slot) {
    if (!image_.contains(slot, kDeviceSlotSize)) {
      fault(
          format("the device descriptor slot at 0x%X runs past the end of the image (%zu bytes)", slot, image_.size()));
      return;
    }
    ids(slot + kSlotVid, slot + kSlotPid, slot + kSlotBcd);
    layout_.string_index_offset = slot + kSlotBcd + 2;
  }

  void string_slot(uint32_t offset, int index) {
    // The size comes from the descriptor's bLength, not from the 16-bit length before it: a
    // bLength of 26 makes a 28-byte slot.
    auto length = image_.byte(size_t{offset} + 2);
    if (!length) {
      fault(format("string slot %d at 0x%X lies outside the image (%zu bytes)", index, offset, image_.size()));
      return;
    }
    StringSlot slot{.offset = offset, .length = *length, .bytes = {}};
    if (!image_.contains(offset, slot.size())) {
      fault(format("string slot %d at 0x%X (%zu bytes) runs past the end of the image (%zu bytes)", index, offset,
                   slot.size(), image_.size()));
      return;
    }
    auto bytes = image_.bytes().subspan(offset, slot.size());
    slot.bytes.assign(bytes.begin(), bytes.end());
    layout_.strings.push_back(std::move(slot));
  }

  void table_strings(uint32_t table, size_t strings_entry) {
    for (int i = 0; i < kStringCount; ++i) {
      auto offset = header_entry(table, strings_entry + 2 * static_cast<size_t>(i), "string slot");
      // A slot that fails is not added, so an index into `strings` equals the slot number only
      // when no fault was noted.
      if (offset) string_slot(*offset, i);
    }
  }

  void fixed(const FixedRule& rule) {
    ids(rule.vid, rule.pid, rule.bcd);
    for (int i = 0; i < rule.string_count; ++i) {
      string_slot(rule.first_string + rule.string_step * static_cast<uint32_t>(i), i);
    }
    layout_.fixed_slots = {rule.first_string, rule.first_string + rule.string_step,
                           rule.first_string + 2 * rule.string_step};
    layout_.fixed_slot_room = rule.room;
  }

  // For code 'h' with G at 0x100, the type number is at 0xFE, the device slot's offset is read
  // from 0x116 and the five string offsets from 0x120 to 0x128.
  void header(const HeaderRule& rule) {
    auto table = header_table_offset(image_.bytes());
    if (!table) {
      fault("the image is too short for its header table offset");
      return;
    }
    if (rule.type_number_back > 0) {
      // Keeps the unsigned subtraction from wrapping.
      if (*table >= static_cast<uint32_t>(rule.type_number_back)) {
        word_field(layout_.type_number_offset, *table - static_cast<uint32_t>(rule.type_number_back), "type number");
      } else {
        fault(format("the header table at 0x%X leaves no room for the type number", *table));
      }
    }
    if (auto slot = header_entry(*table, rule.device_slot_entry, "device descriptor")) {
      uint32_t at = *slot;
      if (rule.repeated_descriptor_shift && repeats_descriptor(at)) at += kDeviceSlotSize;
      device_slot(at);
    }
    table_strings(*table, rule.strings_entry);
  }

  // Compares the first four bytes and the six bytes of vendor id, product id and bcdDevice; the
  // other bytes may differ. False when either slot does not fit in the image.
  bool repeats_descriptor(uint32_t slot) const {
    uint32_t next = slot + kDeviceSlotSize;
    if (!image_.contains(slot, kDeviceSlotSize) || !image_.contains(next, kDeviceSlotSize)) return false;
    auto same = [&](size_t offset, size_t count) {
      return image_.matches(next + offset, image_.bytes().subspan(slot + offset, count));
    };
    return same(0, 4) && same(kSlotVid, 6);
  }

 private:
  ImageView image_;
  ImageLayout& layout_;
  std::string fault_;
};

// 12 01 (00 or 01) 02 EF 02 01 40, skipping `skip` earlier matches.
std::optional<size_t> find_config_descriptor(const ImageView& image, size_t end, int skip) {
  // `end` bounds the whole pattern here, whereas `to` in find_pattern() bounds only its start.
  for (size_t at = 0; at + sizeof(kUsb2Descriptor) <= end && at + sizeof(kUsb2Descriptor) <= image.size(); ++at) {
    if (!image.matches(at, {0x12, 0x01}) || !image.matches(at + 3, {0x02, 0xEF, 0x02, 0x01, 0x40})) continue;
    if (!image.is(at + 2, 0x00) && !image.is(at + 2, 0x01)) continue;
    if (skip-- == 0) return at;
  }
  return std::nullopt;
}

bool field_is_zero(const ImageView& image, const std::optional<uint32_t>& field) {
  return !field || *field == 0 || image.byte(*field).value_or(0) == 0;
}

void locate_k(const ImageView& image, ImageLayout& layout, Locator& locator) {
  // In a two-stage image this puts the configuration block at 0xA000 and its vendor id at 0xA088.
  const uint32_t base = is_two_stage_image(image) ? 0x8000 : 0;
  const uint32_t config = base + 0x2000;
  if (image.matches(config, {'M', 'O', 'S', 'S'})) {
    locator.ids(config + 0x88, config + 0x8A, config + 0x8C);
    locator.word_field(layout.type_number_offset, config + 0x92, "type number");
  } else if (base == 0x8000) {
    locator.ids(0x7028, 0x702A, 0x702C);
  }
  // Also true when no offset was set above, so the descriptor search is the fallback for a missing
  // block as well as for blank ids. If it finds nothing, the layout stays as it is.
  if (field_is_zero(image, layout.vid_offset) || field_is_zero(image, layout.pid_offset) ||
      field_is_zero(image, layout.bcd_offset)) {
    // A 1 at base + 250 selects the first matching descriptor; any other value, or a missing byte,
    // selects the second.
    int skip = image.is(base + 250, 1) ? 0 : 1;
    if (auto at = find_config_descriptor(image, kSearchEnd, skip)) {
      // Cleared first because word_field() would leave an old offset in place when a found field
      // does not fit.
      layout.vid_offset = layout.pid_offset = layout.bcd_offset = std::nullopt;
      locator.found_descriptor(*at);
    }
  }
}

// Takes the first USB 2 descriptor that is not the maker's boot code. If there is none, the
// offsets stay empty and no fault is noted.
void locate_f_search(const ImageView& image, Locator& locator) {
  const MakerIds& ids = maker_ids();
  size_t at = 0;
  while (auto found = find_pattern(image, kUsb2Descriptor, at, kSearchEnd)) {
    auto vid = image.le16(*found + kDescriptorVid);
    auto pid = image.le16(*found + kDescriptorPid);
    auto bcd = image.le16(*found + kDescriptorBcd);
    bool boot_code = vid == ids.maker_vid && pid == ids.reference_pid && bcd && *bcd >= kBootCodeBcdFrom;
    if (!boot_code) {
      locator.found_descriptor(*found);
      return;
    }
    // One byte past the start of the match, or the loop would find the same descriptor forever.
    at = *found + 1;
  }
}

void locate_f(std::span<uint8_t> bytes, flash::FlashType flash_type, int& mode, Locator& locator) {
  ImageView image(bytes);
  if (mode < kStringLocSearch || mode > kStringLocBlock) mode = kStringLocSearch;
  if (mode == kStringLocTop && !image.matches(kTopArea, kTopMark)) {
    if (image.all(kTopArea, kTopAreaSize, 0)) {
      bytes[kTopArea] = kTopMark[0];
      bytes[kTopArea + 1] = kTopMark[1];
    } else {
      mode = kStringLocSearch;
    }
  }
  if (mode == kStringLocBlock && flash_type == flash::kFlashTypeUnknown) mode = kStringLocSearch;
  if (mode == kStringLocBlock) {
    locator.fixed(kFixedBlock);
  } else if (mode == kStringLocTop) {
    locator.fixed(kFixedTop);
  } else {
    locate_f_search(image, locator);
  }
}

const HeaderRule& header_rule(ImageCode code) {
  for (const HeaderRule& rule : kHeaderRules) {
    if (rule.code == code) return rule;
  }
  // Answers with the 'h' rule for a code that has none, so the order of kHeaderRules matters.
  return kHeaderRules[0];
}

}  // namespace

std::optional<uint32_t> header_table_offset(std::span<const uint8_t> image) {
  return ImageView(image).be16(kHeaderTableWord);
}

// Chooses the rule from the header type alone: 0x26 uses 'i', 0x17 and 0x18 use 'g', and the rest
// use 'h'. The result is the offset of the slot's length word, two bytes before the descriptor.
std::optional<uint32_t> device_descriptor_slot(std::span<const uint8_t> bytes) {
  ImageView image(bytes);
  auto table = header_table_offset(bytes);
  if (!table || !is_header_image(image)) return std::nullopt;
  bool lynx = image.is(1, kHeaderLynxA) || image.is(1, kHeaderLynxB);
  const HeaderRule& rule = header_rule(image.is(1, kHeaderIbex) ? ImageCode::kI : lynx ? ImageCode::kG : ImageCode::kH);
  auto slot = image.be16(*table + rule.device_slot_entry);
  if (!slot) return std::nullopt;
  ImageLayout scratch;
  Locator locator(image, scratch);
  uint32_t at = *slot;
  if (rule.repeated_descriptor_shift && locator.repeats_descriptor(at)) at += kDeviceSlotSize;
  if (!image.contains(at, kDeviceSlotSize)) return std::nullopt;
  return at;
}

ImageResult locate_image_fields(std::span<uint8_t> bytes, flash::FlashType flash_type, ImageCode code,
                                ImageLayout& layout, int& string_mode) {
  layout = ImageLayout{};
  ImageView image(bytes);
  Locator locator(image, layout);
  if (code == image::ImageCode::kN) return ImageResult::failure("no layout is known for an image of code 'n'");
  const bool okapi_header = image.matches(0, {kHeaderMark, kHeaderOkapi});
  // Any image with the 0x16 header but the older fixed layout keeps its
  // fields where the 0x16 header table says.
  if (okapi_header && code != image::ImageCode::kE) code = ImageCode::kH;
  switch (code) {
    case ImageCode::kC:
      break;
    case ImageCode::kD:
      locator.fixed(kFixedD);
      break;
    case ImageCode::kE:
      if (okapi_header) locator.fixed(kFixedE);
      break;
    case ImageCode::kF:
      locate_f(bytes, flash_type, string_mode, locator);
      break;
    case ImageCode::kJ:
      if (auto at = find_pattern(image, kUsb3Descriptor, 0x1000, 0x5000)) {
        locator.found_descriptor(*at);
      } else {
        locator.header(header_rule(ImageCode::kI));
      }
      break;
    case ImageCode::kK:
      locate_k(image, layout, locator);
      break;
    case ImageCode::kM:
      locator.ids(76, 64, 66);
      if (auto table = header_table_offset(bytes)) {
        locator.table_strings(*table, 34);
      } else {
        locator.fault("the image is too short for its header table offset");
      }
      break;
    case ImageCode::kG:
    case ImageCode::kH:
    case ImageCode::kI:
    case ImageCode::kL:
      locator.header(header_rule(code));
      break;
    default:
      return ImageResult::failure(format("unknown image code '%c'", letter(code)));
  }
  if (!locator.fault_text().empty()) return ImageResult::failure(locator.fault_text());
  return {};
}

}  // namespace burnbox::image
