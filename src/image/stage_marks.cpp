#include "image/stage_marks.h"

#include <algorithm>

#include "image/image_view.h"

namespace burnbox::image {
namespace {

// Rows of the default info block: an offset and the bytes from there; every
// other byte is 0. V0 and V1 (the maker's vendor id) are filled in at 0x28.
struct InfoRow {
  size_t offset;
  std::initializer_list<uint8_t> bytes;
};

const InfoRow kDefaultInfoRows[] = {
    {0x00, {0x43, 0x59, 0x01, 0xA5, 0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07, 0x2F, 0x03, 0x01}},
    {0x10, {0x02}},
    {0x20, {0x12, 0x01, 0x01, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x00, 0x00, 0x15, 0x0B, 0x10, 0x01, 0x01, 0x02}},
    {0x30, {0x03, 0x01}},
    {0x40, {0x01}},
    {0x60, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {0xA0, {0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x48, 0x00, 0x00, 0x00, 0x00, 0x01}},
};

// Stage data areas and the tail of the block are erased flash.
constexpr struct { size_t from, to; } kErasedRuns[] = {{0x6C, 0x8C}, {0xAC, 0xCC}};

bool has(const ImageView& image, size_t offset, char a, char b) {
  return image.matches(offset, {static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
}

}  // namespace

std::array<uint8_t, kInfoBlockSize> default_info_block(uint16_t maker_vid) {
  std::array<uint8_t, kInfoBlockSize> block{};
  for (const InfoRow& row : kDefaultInfoRows) std::copy(row.bytes.begin(), row.bytes.end(), block.begin() + row.offset);
  // The runs are half-open and start right after the rows at 0x60 and 0xA0; the second ends at
  // 0xCC, which is 204, the block's size.
  for (const auto& run : kErasedRuns) std::fill(block.begin() + run.from, block.begin() + run.to, 0xFF);
  // Low byte first: 0x1234 is stored as 34 12, over the zeros of row 0x20.
  block[kInfoLoaderVid] = static_cast<uint8_t>(maker_vid);
  block[kInfoLoaderVid + 1] = static_cast<uint8_t>(maker_vid >> 8);
  return block;
}

StageMark camera_stage_mark(std::span<uint8_t> info_block, bool variant_bit, uint16_t maker_vid) {
  if (variant_bit && info_block.size() >= 2 && info_block[0] == 0xFF && info_block[1] == 0xFF) {
    const auto fallback = default_info_block(maker_vid);
    // A span shorter than 204 bytes receives only the part that fits. 'T' agrees with the default
    // block, which starts with 'C', 'Y' and has 0 at the stage selector.
    std::copy_n(fallback.begin(), std::min(fallback.size(), info_block.size()), info_block.begin());
    return 'T';
  }
  const ImageView block(info_block);
  if (!has(block, 0, 'C', 'Y')) return 'S';
  return block.is(kInfoStageSelector, 0) ? 'T' : 'U';
}

StageMark image_stage_mark(std::span<const uint8_t> bytes) {
  const ImageView image(bytes);
  const bool cy_both = has(image, 0x100, 'C', 'Y') && has(image, 0x7000, 'C', 'Y');
  // Tested before the plain 'T' case, because an image with both 'C', 'Y' signatures and a 'D',
  // 'Z' at 0x8100 would otherwise end as 'T'.
  if (has(image, 0x100, 'D', 'Z') || (cy_both && image.size() >= 0x8000 && has(image, 0x8100, 'D', 'Z'))) return 'U';
  if (cy_both) return 'T';
  return 'S';
}

}  // namespace burnbox::image
