/*
 * Loads one firmware image, works out its code and field layout, and reports them as text or as
 * one JSON object. inspect_image drives this: it analyses a scratch copy of the bytes, then hands
 * the code and layout to print_image or image_json, which read the ids from the unchanged bytes.
 * Both forms use the same fit tests, fits_any_family for the image as a whole and
 * image_fits_camera for one family, so they have to be changed together. The report is written
 * before the exit code is chosen, so a faulty image is still shown.
 */
#include "app/burnbox/inspect_command.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/burnbox/tool_exit_codes.h"
#include "base/escaped_text.h"
#include "base/text.h"
#include "families/facts_registry.h"
#include "flash/flash_type_table.h"
#include "history/image_hash.h"
#include "history/record_json.h"
#include "image/fw_image.h"
#include "image/image_analysis.h"
#include "image/image_fits_camera.h"
#include "image/image_layout.h"
#include "image/image_view.h"
#include "image/string_slot.h"
#include "image/type_number.h"

namespace burnbox::app {
namespace {

// One letter per family, ended by '\0'; the loops below walk it as a C string. Each letter must be
// one that family_from_letter knows, because its result is dereferenced without a test.
const char* const kFamilies = families::stored_codes();

// The slot's text is printed between quotes: a quote or a backslash in it is
// escaped as well.
std::string printable(const std::string& text) { return escape_unprintable(text, "\"\\"); }

// Needs both halves: a field the layout did not place has no offset, and a placed field whose read
// came back empty has no value. Either case prints "none".
void print_word(std::FILE* out, const char* name, std::optional<uint16_t> value, std::optional<uint32_t> offset) {
  if (value && offset) {
    std::fprintf(out, "%-14s 0x%04X (at 0x%X)\n", name, *value, *offset);
  } else {
    std::fprintf(out, "%-14s none\n", name);
  }
}

void print_fields(std::FILE* out, const image::FwImage& image, image::ImageCode code,
                  const image::ImageLayout& layout) {
  image::ImageView view(image.bytes);
  // Skips the read when the layout has no offset, so a missing offset and an empty read both reach
  // print_word as an empty value.
  auto le = [&](const std::optional<uint32_t>& at) { return at ? view.le16(*at) : std::nullopt; };
  print_word(out, "Vendor id:", le(layout.vid_offset), layout.vid_offset);
  print_word(out, "Product id:", le(layout.pid_offset), layout.pid_offset);
  print_word(out, "bcdDevice:", image::image_bcd_device(image.bytes, layout, code), layout.bcd_offset);
  print_word(out, "Type number:", image::image_type_number(image.bytes, layout), layout.type_number_offset);
  std::fprintf(out, "String slots:  %zu\n", layout.strings.size());
  for (size_t i = 0; i < layout.strings.size(); ++i) {
    const image::StringSlot& slot = layout.strings[i];
    std::fprintf(out, "  %zu: offset 0x%04X, length %u, \"%s\"\n", i, slot.offset, slot.length,
                 printable(image::slot_text(slot)).c_str());
  }
}

// An image without a header of its own ('n') is taken by every family on
// trust; bytes that hold not even a USB device descriptor (12 01 .. 02) are
// no camera's firmware.
bool holds_device_descriptor(const std::vector<uint8_t>& bytes) {
  // Writing the bound as i + 4 <= size keeps it right for files under four bytes, where size - 4
  // would wrap around to a huge unsigned number.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    // The third byte is left out of the test because it is the low byte of the USB version: 12 01
    // 00 02 (USB 2.00) and 12 01 10 02 (USB 2.10) both match, while 12 01 10 01 (USB 1.10) does
    // not.
    if (bytes[i] == 0x12 && bytes[i + 1] == 0x01 && bytes[i + 3] == 0x02) return true;
  }
  return false;
}

bool fits_any_family(const image::FwImage& image, image::ImageCode code) {
  // Must come before the loop: for this code the family test alone would accept bytes that are no
  // firmware at all. Images with any other code skip the descriptor search.
  if (code == image::ImageCode::kN && !holds_device_descriptor(image.bytes)) return false;
  for (const char* family = kFamilies; *family != '\0'; ++family) {
    if (image::image_fits_camera(code, image.bytes, *camera::family_from_letter(*family))) return true;
  }
  return false;
}

void print_fits(std::FILE* out, const image::FwImage& image, image::ImageCode code) {
  // Asked first because the loop below calls image_fits_camera directly, without the descriptor
  // test, and would print "yes" for an 'n' image that holds no descriptor.
  if (!fits_any_family(image, code)) {
    std::fputs("Fits cameras:  none: no camera family takes this image\n", out);
    return;
  }
  std::fprintf(out, "Fits cameras:  ");
  for (const char* family = kFamilies; *family != '\0'; ++family) {
    bool fits = image::image_fits_camera(code, image.bytes, *camera::family_from_letter(*family));
    // Looking one letter ahead picks the separator: a space between families and a line end after
    // the last, as in "A=yes B=no" for two letters A and B.
    std::fprintf(out, "%c=%s%s", *family, fits ? "yes" : "no", family[1] != '\0' ? " " : "\n");
  }
}

void print_image(std::FILE* out, const std::filesystem::path& file, const image::FwImage& image, image::ImageCode code,
                 const image::ImageLayout& layout) {
  std::fprintf(out, "Image:         %s (%zu bytes)\n", file.string().c_str(), image.bytes.size());
  std::fprintf(out, "Image code:    %c\n", image::letter(code));
  image::ImageView view(image.bytes);
  // A header starts with 0x89 and has its type in the next byte. The second test keeps a file of
  // the single byte 0x89 from dereferencing an empty value; it prints "none".
  if (view.is(0, 0x89) && view.byte(1)) {
    std::fprintf(out, "Header type:   0x%02X\n", *view.byte(1));
  } else {
    std::fprintf(out, "Header type:   none\n");
  }
  // Without a layout there are no offsets to print, but the families are still listed below, since
  // an 'n' image can fit cameras.
  if (code == image::ImageCode::kN) {
    std::fprintf(out, "Layout:        none known for this image code\n");
  } else {
    print_fields(out, image, code, layout);
  }
  print_fits(out, image, code);
}

nlohmann::ordered_json word_json(std::optional<uint16_t> value, std::optional<uint32_t> offset) {
  // The same condition under which print_word prints "none", here as JSON null.
  if (!value || !offset) return nullptr;
  // The offset goes out as a plain number, so what the text shows as 0x1234 is 4660 here; the
  // value is the text that id_text makes.
  return {{"value", history::id_text(*value)}, {"offset", *offset}};
}

// The same reading as the text, as one object.
std::string image_json(const std::filesystem::path& file, const image::FwImage& image, image::ImageCode code,
                       const image::ImageLayout& layout, bool layout_known) {
  image::ImageView view(image.bytes);
  auto le = [&](const std::optional<uint32_t>& at) { return at ? view.le16(*at) : std::nullopt; };
  // Made an array explicitly: a default-constructed value is null, and an image without string
  // slots would then give null instead of [].
  nlohmann::ordered_json strings = nlohmann::ordered_json::array();
  for (const image::StringSlot& slot : layout.strings) {
    strings.push_back({{"offset", slot.offset}, {"length", slot.length}, {"text", image::slot_text(slot)}});
  }
  nlohmann::ordered_json fits = nlohmann::ordered_json::object();
  // Combined with each family's own answer below, so that an 'n' image without a device descriptor
  // gives false for every family, matching the single "none" line of the text.
  const bool any = fits_any_family(image, code);
  for (const char* family = kFamilies; *family != '\0'; ++family) {
    fits[std::string(1, *family)] =
        any && image::image_fits_camera(code, image.bytes, *camera::family_from_letter(*family));
  }
  const bool header = view.is(0, 0x89) && view.byte(1);
  // Each inner pair starts with a string, which makes the library build an object; ordered_json
  // keeps the keys in the order written here. Keys without a value stay present as null, so a
  // reader finds the same set for every image.
  nlohmann::ordered_json object = {
      {"type", "image"},
      {"file", file.string()},
      {"size", image.bytes.size()},
      {"sha256", history::sha256_hex(image.bytes)},
      {"code", std::string(1, image::letter(code))},
      {"header_type", header ? nlohmann::ordered_json(*view.byte(1)) : nlohmann::ordered_json()},
      {"layout_known", layout_known},
      {"vid", layout_known ? word_json(le(layout.vid_offset), layout.vid_offset) : nullptr},
      {"pid", layout_known ? word_json(le(layout.pid_offset), layout.pid_offset) : nullptr},
      {"bcd",
       layout_known ? word_json(image::image_bcd_device(image.bytes, layout, code), layout.bcd_offset) : nullptr},
      {"type_number",
       layout_known ? word_json(image::image_type_number(image.bytes, layout), layout.type_number_offset) : nullptr},
      {"strings", strings},
      {"fits", fits}};
  return history::json_line(object);
}

}  // namespace

int inspect_image(const std::filesystem::path& file, std::FILE* out, std::FILE* err, bool json) {
  image::FwImage image;
  if (image::ImageResult read = image::read_image_file(file, image); !read.ok()) {
    std::fprintf(err, "burnbox: %s\n", read.message.c_str());
    return kExitInputMissing;
  }
  // Locating may mark a blank string area; the file itself stays untouched.
  std::vector<uint8_t> scratch = image.bytes;
  const image::ImageAnalysis analysis = image::analyse_image({.image = scratch});
  const image::ImageCode code = analysis.code;
  const image::ImageLayout& layout = analysis.layout;
  const image::ImageResult& located = analysis.located;
  if (json) {
    std::fputs(image_json(file, image, code, layout, code != image::ImageCode::kN).c_str(), out);
  } else {
    print_image(out, file, image, code, layout);
  }
  // Pushes the report out before anything goes to `err`, so the fault follows the report when both
  // streams end in the same place.
  std::fflush(out);
  // A failed locate counts only for codes that have a layout; for 'n' none is expected, and the
  // family test below decides alone.
  if (!located.ok() && code != image::ImageCode::kN) {
    std::fprintf(err, "burnbox: %s: %s\n", file.string().c_str(), located.message.c_str());
    return kExitImageUnusable;
  }
  if (!fits_any_family(image, code)) {
    std::fprintf(err, "burnbox: %s: no camera family takes this image\n", file.string().c_str());
    return kExitImageUnusable;
  }
  return 0;
}

}  // namespace burnbox::app
