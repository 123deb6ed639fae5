/*
 * Builds test firmware by family letter. Layouts made here are filled with a pattern first and
 * then get their marks, descriptor and strings, since a later fill would overwrite them; the other
 * layouts come from the simulator's builders.
 */
#include "dl_images.h"

namespace burnbox::flash::testing {
namespace {

using sim::testing::put_descriptor;
using sim::testing::put_slot;

void fill_pattern(std::vector<uint8_t>& image, size_t from) {
  // Byte 0 is 1, byte 1 is 14 and byte 1024 is 2. A `from` at or past the end changes nothing.
  for (size_t i = from; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + i / 1024 + 1);
}

// Images with a fixed device descriptor slot and three fixed string slots.
std::vector<uint8_t> fixed_slot_image(Ids ids, size_t size, size_t slot, const size_t (&strings)[3]) {
  // The size must reach past the descriptor and the last string slot, which for 'h' starts at
  // 0xB8A0.
  std::vector<uint8_t> image(size);
  fill_pattern(image, 0);
  image[0] = 0x55;
  image[slot] = 0x00;
  image[slot + 1] = 0x12;
  put_descriptor(image, slot + 2, ids, true);
  for (size_t i = 0; i < 3; ++i) put_slot(image, strings[i], kImageStrings[i]);
  return image;
}

}  // namespace

std::vector<uint8_t> family_image(char family, Ids ids, size_t size) {
  switch (family) {
    case 'f':
    case 'g': {
      std::vector<uint8_t> image(size);
      fill_pattern(image, 0);
      image[0] = 0x55;
      put_descriptor(image, 0x8000, ids, false);
      return image;
    }
    case 'h':
      return fixed_slot_image(ids, size, 0xB700, {0xB7E0, 0xB840, 0xB8A0});
    case 'i':
      return fixed_slot_image(ids, size, 0x6780, {0x7830, 0x7880, 0x78D0});
    case 'n': {
      std::vector<uint8_t> image = sim::testing::config_block_image(ids, size);
      // Starts at 0x3000 to keep the configuration blocks below it; an image of 0x2400 bytes gets
      // no pattern.
      fill_pattern(image, 0x3000);
      image[0x100] = 'C';
      image[0x101] = 'Y';
      return image;
    }
    case 'l':
      return sim::testing::boot_block_image(ids, 0xBEF1, size);
    default:
      return sim::testing::header_image(ids, kImageStrings, size);
  }
}

// Must agree with the switch in family_image: letters that fall to its default carry strings.
bool family_image_has_strings(char family) { return family != 'f' && family != 'g' && family != 'n' && family != 'l'; }

}  // namespace burnbox::flash::testing
