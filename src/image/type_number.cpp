#include "image/type_number.h"

#include <vector>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "families/image_rules.h"
#include "image/image_view.h"

namespace burnbox::image {
namespace {

constexpr size_t kSector = 0x1000;
// A sector-kept type number is the word this far before the sector's end.
constexpr size_t kTypeNumberFromSectorEnd = 8;

// value is assigned even when the read fails, so callers must check the status before using it.
[[nodiscard]] Status read_be16(FlashReader& camera, uint32_t address, uint16_t& value) {
  uint8_t bytes[2] = {};
  Status status = camera.read_flash(address, bytes);
  value = get_be16(bytes);
  return status;
}

}  // namespace

Status read_type_number(FlashReader& camera, std::string& text) {
  text.clear();
  const FamilyCode family = camera.family();
  const families::FamilyImageRules& rules = families::image_rules_for(family);
  if (rules.read_type_number != nullptr) return rules.read_type_number(camera, text);
  const camera::FamilyFacts& facts = camera::facts_of(family);
  if (const std::optional<uint32_t> at = facts.type_number_sector) {
    std::vector<uint8_t> sector(kSector);
    if (Status status = camera.read_flash(*at, sector); status != kOk) return status;
    text = format("%.4x", get_be16(sector.data() + kSector - kTypeNumberFromSectorEnd));
    return kOk;
  }
  if (facts.type_number_before_header_table) {
    uint16_t table = 0, number = 0;
    if (Status status = read_be16(camera, 4, table); status != kOk) return status;
    if (table < 2) return kFail;
    if (Status status = read_be16(camera, table - 2u, number); status != kOk) return status;
    text = format("%.4x", number);
    return kOk;
  }
  return kOk;
}

std::optional<uint16_t> image_type_number(std::span<const uint8_t> image, const ImageLayout& layout) {
  if (!layout.type_number_offset) return std::nullopt;
  return ImageView(image).be16(*layout.type_number_offset);
}

std::optional<uint16_t> image_bcd_device(std::span<const uint8_t> image, const ImageLayout& layout, ImageCode code) {
  if (!layout.bcd_offset) return std::nullopt;
  ImageView view(image);
  return code == image::ImageCode::kM ? view.be16(*layout.bcd_offset) : view.le16(*layout.bcd_offset);
}

}  // namespace burnbox::image
