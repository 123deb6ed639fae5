/*
 * Reads type numbers from a camera's flash or registers, and type number and bcdDevice words from
 * an image. The camera's family picks one of three routes: a word in a fixed sector, a word placed
 * before a table that the flash points to, or a controller register. The image functions need no
 * camera and rely on offsets already found in the layout.
 */
#include "image/type_number.h"

#include <vector>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "image/image_view.h"

namespace burnbox::flash {
namespace {

constexpr size_t kSector = 0x1000;
constexpr uint32_t kGeckoTypeNumberStaged = 0x80A090;
constexpr uint32_t kGeckoTypeNumber = 0x802090;

// Families that keep the type number at the end of one flash sector.
struct SectorTypeNumber {
  FamilyCode family;
  uint32_t sector;
  uint32_t word;
};

constexpr SectorTypeNumber kSectorTypeNumbers[] = {
    {.family = camera::FamilyCode::kH, .sector = 0x3000, .word = 0x3FF8},
    {.family = camera::FamilyCode::kI, .sector = 0x4000, .word = 0x4FF8},
};

// value is assigned even when the read fails, so callers must check the status before using it.
[[nodiscard]] Status read_be16(FlashReader& camera, uint32_t address, uint16_t& value) {
  uint8_t bytes[2] = {};
  Status status = camera.read_flash(address, bytes);
  value = get_be16(bytes);
  return status;
}

// Returns kOk on every path: a failed register read shows up only as the text "FFFF".
[[nodiscard]] Status read_gecko(FlashReader& camera, std::string& text) {
  text = "FFFF";
  uint8_t layout = 0;
  if (camera.read_register(camera::reg::kStagedLayout, layout) != kOk) return kOk;
  std::array<uint8_t, 4> bytes{};
  uint32_t address = (layout & camera::reg::kStagedLayoutBit) != 0 ? kGeckoTypeNumberStaged : kGeckoTypeNumber;
  // The bytes are printed swapped: 12 34 gives "3412".
  if (camera.read_register32(address, bytes) == kOk) text = format("%02X%02X", bytes[1], bytes[0]);
  return kOk;
}

}  // namespace

Status read_type_number(FlashReader& camera, std::string& text) {
  // Cleared first, so that a failed read leaves no text from an earlier call.
  text.clear();
  const FamilyCode family = camera.family();
  for (const SectorTypeNumber& row : kSectorTypeNumbers) {
    if (row.family != family) continue;
    std::vector<uint8_t> sector(kSector);
    if (Status status = camera.read_flash(row.sector, sector); status != kOk) return status;
    // The word's address is made relative to the sector buffer: 0x3FF8 - 0x3000 = 0xFF8, inside
    // its 0x1000 bytes.
    text = format("%.4x", get_be16(sector.data() + (row.word - row.sector)));
    return kOk;
  }
  if (camera::facts_of(family).type_number_before_header_table) {
    uint16_t table = 0, number = 0;
    // The word at address 4 points to the table and the type number is the word just before it: a
    // table at 0x0200 puts the number at 0x01FE.
    if (Status status = read_be16(camera, 4, table); status != kOk) return status;
    // Below 2 the unsigned subtraction in the next read would wrap to a huge address.
    if (table < 2) return kFail;
    if (Status status = read_be16(camera, table - 2u, number); status != kOk) return status;
    text = format("%.4x", number);
    return kOk;
  }
  if (family == camera::FamilyCode::kN) return read_gecko(camera, text);
  return kOk;
}

std::optional<uint16_t> image_type_number(std::span<const uint8_t> image, const ImageLayout& layout) {
  if (!layout.type_number_offset) return std::nullopt;
  return ImageView(image).be16(*layout.type_number_offset);
}

std::optional<uint16_t> image_bcd_device(std::span<const uint8_t> image, const ImageLayout& layout, ImageCode code) {
  if (!layout.bcd_offset) return std::nullopt;
  ImageView view(image);
  // For the bytes 01 10 this gives 0x0110 with code kM and 0x1001 with the others.
  return code == flash::ImageCode::kM ? view.be16(*layout.bcd_offset) : view.le16(*layout.bcd_offset);
}

}  // namespace burnbox::flash
