#include "app/burnbox/inspect_command.h"

#include <string>

#include "base/text.h"
#include "image/classify_image.h"
#include "image/fw_image.h"
#include "image/image_fits_camera.h"
#include "image/image_layout.h"
#include "image/image_view.h"
#include "image/locate_image_fields.h"
#include "image/string_slot.h"
#include "image/type_number.h"

namespace burnbox::app {
namespace {

constexpr int kExitUnreadable = 1;
constexpr int kExitLayoutFault = 3;
constexpr char kFamilies[] = "fghijklmno";

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      out += format("\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void print_word(std::FILE* out, const char* name, std::optional<uint16_t> value, std::optional<uint32_t> offset) {
  if (value && offset) {
    std::fprintf(out, "%-14s 0x%04X (at 0x%X)\n", name, *value, *offset);
  } else {
    std::fprintf(out, "%-14s none\n", name);
  }
}

void print_fields(std::FILE* out, const flash::FwImage& image, flash::ImageCode code,
                  const flash::ImageLayout& layout) {
  flash::ImageView view(image.bytes);
  auto le = [&](const std::optional<uint32_t>& at) { return at ? view.le16(*at) : std::nullopt; };
  print_word(out, "Vendor id:", le(layout.vid_offset), layout.vid_offset);
  print_word(out, "Product id:", le(layout.pid_offset), layout.pid_offset);
  print_word(out, "bcdDevice:", flash::image_bcd_device(image.bytes, layout, code), layout.bcd_offset);
  print_word(out, "Type number:", flash::image_type_number(image.bytes, layout), layout.type_number_offset);
  std::fprintf(out, "String slots:  %zu\n", layout.strings.size());
  for (size_t i = 0; i < layout.strings.size(); ++i) {
    const flash::StringSlot& slot = layout.strings[i];
    std::fprintf(out, "  %zu: offset 0x%04X, length %u, \"%s\"\n", i, slot.offset, slot.length,
                 printable(flash::slot_text(slot)).c_str());
  }
}

void print_fits(std::FILE* out, const flash::FwImage& image, flash::ImageCode code) {
  std::fprintf(out, "Fits cameras:  ");
  for (const char* family = kFamilies; *family != '\0'; ++family) {
    bool fits = flash::image_fits_camera(code, image.bytes, *family);
    std::fprintf(out, "%c=%s%s", *family, fits ? "yes" : "no", family[1] != '\0' ? " " : "\n");
  }
}

}  // namespace

int inspect_image(const std::filesystem::path& file, std::FILE* out, std::FILE* err) {
  flash::FwImage image;
  if (flash::ImageResult read = flash::read_image_file(file, image); !read.ok()) {
    std::fprintf(err, "burnbox: %s\n", read.message.c_str());
    return kExitUnreadable;
  }
  const flash::ImageCode code = flash::classify_image(image.bytes);
  std::fprintf(out, "Image:         %s (%zu bytes)\n", file.string().c_str(), image.bytes.size());
  std::fprintf(out, "Image code:    %c\n", code);
  flash::ImageView view(image.bytes);
  if (view.is(0, 0x89) && view.byte(1)) {
    std::fprintf(out, "Header type:   0x%02X\n", *view.byte(1));
  } else {
    std::fprintf(out, "Header type:   none\n");
  }
  // Locating may mark a blank string area; the file itself stays untouched.
  std::vector<uint8_t> scratch = image.bytes;
  flash::ImageLayout layout;
  int mode = flash::kStringLocSearch;
  flash::ImageResult located = flash::locate_image_fields(scratch, flash::kUnknownFlashType, code, layout, mode);
  if (code == 'n') {
    std::fprintf(out, "Layout:        none known for this image code\n");
  } else {
    print_fields(out, image, code, layout);
  }
  print_fits(out, image, code);
  std::fflush(out);
  if (!located.ok() && code != 'n') {
    std::fprintf(err, "burnbox: %s: %s\n", file.string().c_str(), located.message.c_str());
    return kExitLayoutFault;
  }
  return 0;
}

}  // namespace burnbox::app
