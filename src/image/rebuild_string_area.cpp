#include "image/rebuild_string_area.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "base/text.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/locate_image_fields.h"

namespace burnbox::image {
namespace {

// Header table entries of the rebuilt codes: the first string slot entry and
// the end entry, whose offset F closes the string area.
struct TableRule {
  ImageCode code;
  size_t first_string_entry;
  size_t end_entry;
};

constexpr TableRule kTableRules[] = {
    {.code = image::ImageCode::kG, .first_string_entry = 17, .end_entry = 61},
    {.code = image::ImageCode::kH, .first_string_entry = 16, .end_entry = 58},
    {.code = image::ImageCode::kI, .first_string_entry = 21, .end_entry = 78},
};

constexpr uint8_t kErasedByte = 0xFF;

struct Range {
  size_t begin, end;
  bool overlaps(const Range& other) const { return begin < other.end && other.begin < end; }
};

// Spare bytes at the end of [begin, end): a run of the byte that closes it,
// when that is a filler (0x00 or 0xFF).
size_t spare_bytes(std::span<const uint8_t> image, size_t begin, size_t end, uint8_t& filler) {
  if (end <= begin) return 0;
  filler = image[end - 1];
  if (filler != 0x00 && filler != kErasedByte) return 0;
  // Counts back over the one value of the last byte: 12 34 FF FF FF gives 3, while 00 00 FF gives
  // 1.
  size_t count = 0;
  while (end - count > begin && image[end - count - 1] == filler) ++count;
  return count;
}

// Good for one run, since check() adds to growth_ and appends to the slot lists without resetting
// them.
class TableRebuild {
 public:
  TableRebuild(std::span<const uint8_t> source, const TableRule& rule, const ImageLayout& fresh, const ImageLayout& old)
      : source_(source), rule_(rule), fresh_(fresh), old_(old) {}

  ImageResult run(std::vector<uint8_t>& out) {
    // Nothing is written until the checks have passed, so a refusal leaves `out` as it was. The
    // source must not view the storage of `out`, because later steps still read old bytes from it.
    if (ImageResult checked = check(); !checked.ok()) return checked;
    out.assign(source_.begin(), source_.end());
    write_slots(out);
    move_tail(out);
    write_entries(out);
    // These slots go last: when growth_ is 0, one of them may lie between the old slots and the
    // end, where move_tail has just put the source bytes back.
    for (size_t j : out_of_order_) copy_slot(out, old_.strings[j].offset, fresh_.strings[j].bytes);
    return {};
  }

 private:
  size_t entry_offset(size_t entry) const { return table_ + 2 * entry; }

  ImageResult check() {
    ImageView image(source_);
    auto table = header_table_offset(source_);
    if (!table || !image.contains(entry_offset_at(*table, rule_.end_entry), 2)) {
      return ImageResult::failure("the image's header table lies outside the image");
    }
    table_ = *table;
    end_ = *image.be16(entry_offset(rule_.end_entry));
    if (end_ > source_.size()) {
      return ImageResult::failure(
          format("the string area's end 0x%zX lies outside the image (%zu bytes)", end_, source_.size()));
    }
    const size_t n = old_.strings.size();
    if (n == 0 || fresh_.strings.size() != n) return ImageResult::failure("the image has no string slots to rebuild");
    for (size_t j = 0; j < n; ++j) {
      if (fresh_.strings[j].offset != old_.strings[j].offset || fresh_.strings[j].bytes.size() < 2) {
        return ImageResult::failure("the new strings do not belong to this image's layout");
      }
      // A slot that starts after its successor is out of order: offsets 0x200, 0x300, 0x220 set
      // slot 1 aside. The last slot has no successor, so in_order_ is never empty and front() in
      // check_layout is valid.
      if (j + 1 < n && old_.strings[j].offset > old_.strings[j + 1].offset) {
        out_of_order_.push_back(j);
      } else {
        in_order_.push_back(j);
      }
    }
    return check_layout();
  }

  static size_t entry_offset_at(size_t table, size_t entry) { return table + 2 * entry; }

  ImageResult check_layout() {
    const auto& slots = old_.strings;
    first_ = slots[in_order_.front()].offset;
    size_t at = first_;
    // Each in-order slot must start where the one before it ended, because write_slots packs them
    // tightly and the bytes of a gap would be lost.
    for (size_t j : in_order_) {
      if (slots[j].offset != at) {
        return ImageResult::failure(
            format("string slot %zu at 0x%X does not follow the slot before it (0x%zX); "
                   "the string area cannot be rebuilt",
                   j, slots[j].offset, at));
      }
      at += slots[j].size();
      // Signed, as one string may shrink while another grows: +10 and -4 need 6 spare bytes.
      growth_ += static_cast<long>(fresh_.strings[j].bytes.size()) - static_cast<long>(slots[j].size());
    }
    old_end_ = at;
    if (old_end_ > end_) {
      return ImageResult::failure(
          format("the string slots end at 0x%zX, after the string area's end 0x%zX", old_end_, end_));
    }
    const Range table{table_, entry_offset(rule_.end_entry) + 2};
    if (table.overlaps({first_, end_})) {
      return ImageResult::failure("the image's header table lies inside its string area");
    }
    spare_ = spare_bytes(source_, old_end_, end_, filler_);
    // Negative growth passes whatever the spare count is. Positive growth is held to the trailing
    // filler, so move_tail cuts off nothing else.
    if (growth_ > static_cast<long>(spare_)) {
      return ImageResult::failure(
          format("the new strings need %ld more bytes, but the image has only %zu spare "
                 "bytes before 0x%zX; use shorter strings",
                 growth_, spare_, end_));
    }
    return check_out_of_order(table);
  }

  ImageResult check_out_of_order(const Range& table) {
    for (size_t j : out_of_order_) {
      const StringSlot& slot = old_.strings[j];
      const Range place{slot.offset, slot.offset + slot.size()};
      if (fresh_.strings[j].bytes.size() > slot.size()) {
        return ImageResult::failure(format("string %zu is kept at 0x%X out of order and cannot grow", j, slot.offset));
      }
      // Without net growth the tail is copied onto itself, so just the stretch of the in-order
      // slots is off limits; otherwise the bytes up to end_ may shift.
      const Range moved{first_, growth_ != 0 ? end_ : old_end_};
      if (place.overlaps(moved) || place.overlaps(table) || place.end > source_.size()) {
        return ImageResult::failure(
            format("string slot %zu at 0x%X lies among the bytes the rebuild moves", j, slot.offset));
      }
    }
    // The entry right after the string entries is left out, as write_entries sets it to the new
    // end of the slots. The range and test here must match those in write_entries, or a shifted
    // value could wrap when stored in 16 bits.
    for (size_t entry = rule_.first_string_entry + old_.strings.size() + 1; entry < rule_.end_entry; ++entry) {
      uint16_t value = get_be16(source_.data() + entry_offset(entry));
      if (follows_move(value) && value + growth_ > 0xFFFF) {
        return ImageResult::failure(format("header entry %zu would point past 64 KiB", entry));
      }
    }
    return {};
  }

  // A value equal to end_ does not follow, because the end of the area stays fixed.
  bool follows_move(uint16_t value) const { return value >= old_end_ && value < end_; }

  static void copy_slot(std::vector<uint8_t>& out, size_t offset, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(offset));
  }

  void write_slots(std::vector<uint8_t>& out) {
    size_t at = first_;
    for (size_t j : in_order_) {
      // Indexed by position in in_order_, not by string number; write_entries pairs the two lists
      // that way.
      new_offsets_.push_back(at);
      copy_slot(out, at, fresh_.strings[j].bytes);
      at += fresh_.strings[j].bytes.size();
    }
    new_end_ = at;
  }

  // The bytes between the old slots and F move with the slots; growth cuts
  // spare bytes at F, shrinking leaves filler before F.
  void move_tail(std::vector<uint8_t>& out) {
    const size_t tail = end_ - old_end_;
    // With the old slots ending at 0x120 and the area at 0x140, growth of 8 keeps 24 bytes and
    // drops the last 8; shrinking by 8 keeps all 32 and leaves 8 to fill from 0x138.
    const size_t kept = std::min(tail, end_ - std::min(end_, new_end_));
    // Reads from source_, since longer strings have already overwritten the start of the tail in
    // `out`.
    std::memmove(out.data() + new_end_, source_.data() + old_end_, kept);
    const uint8_t fill = spare_ > 0 ? filler_ : kErasedByte;
    std::fill(out.begin() + static_cast<long>(new_end_ + kept), out.begin() + static_cast<long>(end_), fill);
  }

  void write_entries(std::vector<uint8_t>& out) {
    const size_t first_entry = rule_.first_string_entry;
    // Starts at 1 because the first in-order slot does not move. Out-of-order slots stay in place
    // too, so their entries are not touched.
    for (size_t k = 1; k < in_order_.size(); ++k) {
      put_be16(out.data() + entry_offset(first_entry + in_order_[k]), static_cast<uint16_t>(new_offsets_[k]));
    }
    const size_t end_of_strings = first_entry + old_.strings.size();
    put_be16(out.data() + entry_offset(end_of_strings), static_cast<uint16_t>(new_end_));
    for (size_t entry = end_of_strings + 1; entry < rule_.end_entry; ++entry) {
      uint16_t value = get_be16(source_.data() + entry_offset(entry));
      if (follows_move(value)) put_be16(out.data() + entry_offset(entry), static_cast<uint16_t>(value + growth_));
    }
  }

  std::span<const uint8_t> source_;
  const TableRule& rule_;
  const ImageLayout& fresh_;
  const ImageLayout& old_;
  size_t table_ = 0;
  size_t end_ = 0;
  size_t first_ = 0;
  size_t old_end_ = 0;
  size_t new_end_ = 0;
  size_t spare_ = 0;
  uint8_t filler_ = kErasedByte;
  long growth_ = 0;
  std::vector<size_t> in_order_;
  std::vector<size_t> out_of_order_;
  std::vector<size_t> new_offsets_;
};

ImageResult write_fixed_slots(const ImageLayout& layout, bool swap, std::vector<uint8_t>& out) {
  if (!layout.fixed_slots || layout.strings.size() < 3) return {};
  const auto& places = *layout.fixed_slots;
  // order[k] is the string for place k: with `swap` it is 2, 1, 0, so place 0 takes string 2.
  const size_t order[3] = {swap ? 2u : 0u, 1u, swap ? 0u : 2u};
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<uint8_t>& bytes = layout.strings[order[k]].bytes;
    if (bytes.size() > layout.fixed_slot_room || !ImageView(out).contains(places[k], bytes.size())) {
      return ImageResult::failure(
          format("string %zu (%zu bytes) does not fit its place at 0x%X", order[k], bytes.size(), places[k]));
    }
  }
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<uint8_t>& bytes = layout.strings[order[k]].bytes;
    std::copy(bytes.begin(), bytes.end(), out.begin() + places[k]);
  }
  return {};
}

// The vendor/product and bcdDevice records a family 'f' image carries in its
// top string area: a tag, the ids as the image has them, their complements.
ImageResult write_identity_records(const ImageLayout& layout, std::vector<uint8_t>& out) {
  if (!layout.vid_offset || !layout.pid_offset || !layout.bcd_offset) return {};
  const size_t vid = *layout.vid_offset, pid = *layout.pid_offset, bcd = *layout.bcd_offset;
  ImageView image(out);
  if (vid < 2 || bcd < 2 || !image.contains(vid - 2, 8) || !image.contains(pid, 6) || !image.contains(bcd - 2, 6)) {
    return ImageResult::failure("the identity records lie outside the image");
  }
  out[vid - 2] = 0x00;
  out[vid - 1] = 0x08;
  for (size_t i = 0; i < 2; ++i) {
    // With the product id right behind the vendor id, this makes a record of tag, four id bytes
    // and four complements. The device record holds one id, so its complements follow after two
    // bytes. Id bytes 34 12 give CB ED.
    out[vid + 4 + i] = static_cast<uint8_t>(~out[vid + i]);
    out[pid + 4 + i] = static_cast<uint8_t>(~out[pid + i]);
    out[bcd + 2 + i] = static_cast<uint8_t>(~out[bcd + i]);
  }
  out[bcd - 2] = 0x00;
  out[bcd - 1] = 0x04;
  return {};
}

}  // namespace

ImageResult rebuild_string_area(std::span<const uint8_t> source, ImageCode code, const ImageLayout& new_layout,
                                const ImageLayout& source_layout, int string_mode, bool swap,
                                std::vector<uint8_t>& out) {
  for (const TableRule& rule : kTableRules) {
    if (rule.code == code) return TableRebuild(source, rule, new_layout, source_layout).run(out);
  }
  std::vector<uint8_t> copy(source.begin(), source.end());
  if (code == image::ImageCode::kD || code == image::ImageCode::kE) {
    if (ImageResult written = write_fixed_slots(new_layout, swap, copy); !written.ok()) return written;
  } else if (code == image::ImageCode::kF && string_mode == kStringLocTop && new_layout.fixed_slots) {
    if (ImageResult records = write_identity_records(new_layout, copy); !records.ok()) return records;
    if (ImageResult written = write_fixed_slots(new_layout, swap, copy); !written.ok()) return written;
  }
  out = std::move(copy);
  return {};
}

}  // namespace burnbox::image
