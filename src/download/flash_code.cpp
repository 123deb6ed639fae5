#include "download/flash_code.h"

#include <string_view>

#include "flash/command_table.h"

namespace burnbox::flash {
namespace {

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
    // The code byte is chosen by command class, not by part.
    const uint8_t code_class = command_class(flash_type);
    image[row.offset] = row.by_class[code_class == kCustomCommandClass ? 7 : code_class];
    return true;
  }
  return true;
}

}  // namespace burnbox::flash
