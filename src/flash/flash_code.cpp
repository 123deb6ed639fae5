#include "flash/flash_code.h"

#include <string_view>

namespace burnbox::flash {
namespace {

// The command class of a flash type, as the flash command layer maps it:
// the code byte is chosen by class, not by part.
int command_class_of(uint8_t flash_type) {
  if (flash_type >= 166 && flash_type <= 169) return 6;
  if (flash_type == 170) return 1;
  if (flash_type >= 171 && flash_type <= 173) return 2;
  if (flash_type == 174) return 5;
  if (flash_type >= 175 && flash_type <= 178) return 3;
  if (flash_type == 179) return 4;
  if (flash_type == 180) return 10;
  return 0;
}

struct FlashCodeRow {
  std::string_view families;
  uint32_t offset;
  // Code bytes for command classes 0 to 6, then class 10 (custom definition).
  uint8_t by_class[8];
};

constexpr FlashCodeRow kFlashCodeTable[] = {
    {.families = "fg", .offset = 0xC006, .by_class = {0, 1, 4, 5, 6, 3, 7, 0}},
    {.families = "h", .offset = 0x501F, .by_class = {0, 1, 4, 5, 6, 3, 7, 0}},
    {.families = "i", .offset = 0x6010, .by_class = {1, 2, 5, 6, 7, 4, 8, 1}},
    {.families = "jkm", .offset = 2, .by_class = {4, 1, 2, 9, 10, 8, 5, 0x46}},
};

}  // namespace

bool patch_flash_code(std::span<uint8_t> image, uint8_t flash_type, FamilyCode family) {
  for (const FlashCodeRow& row : kFlashCodeTable) {
    if (row.families.find(family) == std::string_view::npos) continue;
    if (row.offset >= image.size()) return true;
    const int command_class = command_class_of(flash_type);
    image[row.offset] = row.by_class[command_class == 10 ? 7 : command_class];
    return true;
  }
  return true;
}

}  // namespace burnbox::flash
