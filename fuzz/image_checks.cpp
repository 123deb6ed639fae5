/*
 * Takes a ready-made or raw image, damages the ready-made ones with patches from the input, and
 * runs the image code's parsers over it twice: under the code it classifies as and under one
 * picked by the options byte. A string slot outside the image and a rebuild that changes the size
 * are the reported findings; the other calls have their results dropped and need only return. The
 * choices taken from the options byte share bits, so they do not vary independently.
 */
#include "image_checks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "download/flash_code.h"
#include "flash/flash_type_table.h"
#include "flash/image_builder.h"
#include "image/classify_image.h"
#include "image/image_fits_camera.h"
#include "image/locate_image_fields.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"
#include "image/type_number.h"

namespace burnbox::fuzz {

namespace {

// Remainder 0 falls to the default and takes the input's bytes as the image itself.
std::vector<uint8_t> starting_image(uint8_t choice, Input rest) {
  testing::HeaderSpec spec;
  switch (choice % 10) {
    case 1:
      return testing::header_image(spec).bytes;
    case 2:
      spec.header_type = 0x17;
      return testing::header_image(spec).bytes;
    case 3:
      spec.header_type = 0x26;
      spec.spare = 0;
      return testing::header_image(spec).bytes;
    case 4:
      return testing::image_d();
    case 5:
      return testing::image_e_with_header();
    case 6:
      return testing::image_f();
    case 7:
      return testing::image_k_two_stage();
    case 8:
      return testing::image_m();
    case 9:
      return testing::image_k_single();
    default:
      return std::vector<uint8_t>(rest.begin(), rest.end());
  }
}

// Each patch is three bytes: a big-endian offset and a value; one or two left over are ignored.
// Past the end, the value 0xCC halves the image and others do nothing.
void patch(std::vector<uint8_t>& image, Input patches) {
  for (size_t i = 0; i + 3 <= patches.size(); i += 3) {
    // The factor lets 16-bit offsets reach into large images: at 0x20000 bytes it is 3, so offset
    // 0x1000 patches 0x3000. It follows the size as earlier patches cut it.
    size_t offset = (size_t{patches[i]} << 8 | patches[i + 1]) * (image.size() / 0x10000 + 1);
    if (offset < image.size()) image[offset] = patches[i + 2];
    // A patch past the end cuts the image there: short images are the point.
    else if (patches[i + 2] == 0xCC)
      image.resize(image.size() / 2);
  }
}

// Locating the fields may mark the image (code 'f'): each run gets a copy.
Finding exercise(std::vector<uint8_t> image, image::ImageCode code, uint8_t options) {
  image::ImageLayout layout;
  int mode = options & 3;
  const flash::FlashType flash_type = (options & 8) != 0 ? flash::kFlashTypeUnknown : flash::FlashType{145};
  image::ImageResult located = image::locate_image_fields(image, flash_type, code, layout, mode);
  const size_t image_size = image.size();
  for (const image::StringSlot& slot : layout.strings) {
    // Checked before the result of locating is looked at, so slots left by a failed run must lie
    // inside the image too.
    if (slot.offset + slot.size() > image.size() || slot.bytes.size() != slot.size()) {
      return format("a string slot at 0x%X of %zu bytes lies outside the %zu-byte image", slot.offset, slot.size(),
                    image_size);
    }
    (void)image::slot_text(slot);
  }
  (void)image::image_type_number(image, layout);
  (void)image::image_bcd_device(image, layout, code);
  for (char family = 'd'; family <= 'o'; ++family) {
    (void)image::image_fits_camera(code, image, static_cast<camera::FamilyCode>(family));
  }
  // A damaged image may be refused; that is no finding, but there is no complete layout to rebuild
  // from.
  if (!located.ok()) return std::nullopt;
  image::ImageLayout fresh = layout;
  // Bits 4 and 5 pick the serial, bits 6 and 7 the manufacturer: options 0x90 gives "A" and
  // "Serial 0000000001".
  static const char* const kTexts[] = {"", "A", "Serial 0000000001", "abcdefghijklmnopqrstuvwxyz0123"};
  (void)image::make_string_slot(kTexts[(options >> 4) & 3], image::kSerialString, fresh);
  (void)image::make_string_slot(kTexts[(options >> 6) & 3], image::kManufacturerString, fresh);
  std::vector<uint8_t> out;
  image::ImageResult rebuilt = image::rebuild_string_area(image, code, fresh, layout, mode, (options & 4) != 0, out);
  // A refused rebuild is accepted; one that succeeds must keep the image's size.
  if (rebuilt.ok() && out.size() != image.size()) {
    return format("the rebuilt image has %zu bytes, the image %zu", out.size(), image.size());
  }
  for (char family : {'f', 'h', 'i', 'j'}) {
    (void)download::patch_flash_code(image, flash::FlashType{options}, static_cast<camera::FamilyCode>(family));
  }
  return std::nullopt;
}

}  // namespace

Finding check_image(Input input) {
  if (input.size() < 2) return std::nullopt;
  const uint8_t choice = input[0], options = input[1];
  std::vector<uint8_t> image = starting_image(choice, input.subspan(2));
  if (choice % 10 != 0) patch(image, input.subspan(2));
  if (image.size() > image::kMaxImageSize) return std::nullopt;
  // The second run's code lies between 'c' and 'n': options 0x0E gives 14 % 12 = 2, so 'e', with
  // mode 2.
  const image::ImageCode code = image::classify_image(image);
  if (Finding finding = exercise(image, code, options)) return finding;
  // Every code's rules against every image, as a caller with a stale code would.
  return exercise(image, static_cast<image::ImageCode>('c' + options % 12), options);
}

}  // namespace burnbox::fuzz
