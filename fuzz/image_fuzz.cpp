// libFuzzer target for the image format: classification, field location,
// string slots and the string area rebuild on hostile images.
//
// Input: byte 0 picks a starting image (raw input, or a well-formed image of
// one code that the rest of the input then patches), byte 1 the options; the
// rest is the raw image or (offset, value) patches of three bytes each.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "download/flash_code.h"
#include "flash/flash_type_table.h"
#include "flash/image_builder.h"
#include "image/classify_image.h"
#include "image/image_fits_camera.h"
#include "image/locate_image_fields.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"
#include "image/type_number.h"

namespace {

using namespace burnbox;

std::vector<uint8_t> starting_image(uint8_t choice, const uint8_t* data, size_t size) {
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
      return std::vector<uint8_t>(data, data + size);
  }
}

void patch(std::vector<uint8_t>& image, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; i += 3) {
    size_t offset = (size_t{data[i]} << 8 | data[i + 1]) * (image.size() / 0x10000 + 1);
    if (offset < image.size()) image[offset] = data[i + 2];
    // A patch past the end cuts the image there: short images are the point.
    else if (data[i + 2] == 0xCC)
      image.resize(image.size() / 2);
  }
}

void exercise(std::vector<uint8_t> image, flash::ImageCode code, uint8_t options) {
  flash::ImageLayout layout;
  int mode = options & 3;
  const uint8_t flash_type = (options & 8) != 0 ? flash::kFlashTypeUnknown : 145;
  flash::ImageResult located = flash::locate_image_fields(image, flash_type, code, layout, mode);
  for (const flash::StringSlot& slot : layout.strings) {
    if (slot.offset + slot.size() > image.size() || slot.bytes.size() != slot.size()) std::abort();
    (void)flash::slot_text(slot);
  }
  (void)flash::image_type_number(image, layout);
  (void)flash::image_bcd_device(image, layout, code);
  for (char family = 'd'; family <= 'o'; ++family) (void)flash::image_fits_camera(code, image, family);
  if (!located.ok()) return;
  flash::ImageLayout fresh = layout;
  static const char* const kTexts[] = {"", "A", "Serial 0000000001", "abcdefghijklmnopqrstuvwxyz0123"};
  (void)flash::make_string_slot(kTexts[(options >> 4) & 3], flash::kSerialString, fresh);
  (void)flash::make_string_slot(kTexts[(options >> 6) & 3], flash::kManufacturerString, fresh);
  std::vector<uint8_t> out;
  flash::ImageResult rebuilt = flash::rebuild_string_area(image, code, fresh, layout, mode, (options & 4) != 0, out);
  if (rebuilt.ok() && out.size() != image.size()) std::abort();
  for (char family : {'f', 'h', 'i', 'j'}) (void)flash::patch_flash_code(image, options, family);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0], options = data[1];
  std::vector<uint8_t> image = starting_image(choice, data + 2, size - 2);
  if (choice % 10 != 0) patch(image, data + 2, size - 2);
  if (image.size() > flash::kMaxImageSize) return 0;
  const flash::ImageCode code = flash::classify_image(image);
  exercise(image, code, options);
  // Every code's rules against every image, as a caller with a stale code would.
  exercise(image, static_cast<flash::ImageCode>('c' + options % 12), options);
  return 0;
}
