#include "download/flash_code.h"

#include "camera/family_facts.h"
#include "flash/command_table.h"

namespace burnbox::download {

bool patch_flash_code(std::span<uint8_t> image, flash::FlashType flash_type, image::FamilyCode family) {
  const std::optional<camera::FlashCodePlace>& place = camera::facts_of(family).flash_code;
  if (!place || place->offset >= image.size()) return true;
  // The code byte is chosen by command class, not by part.
  const uint8_t code_class = flash::command_class(flash_type);
  image[place->offset] = place->by_class[code_class == flash::kCustomCommandClass ? 7 : code_class];
  return true;
}

}  // namespace burnbox::download
