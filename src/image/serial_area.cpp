#include "image/serial_area.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "families/image_rules.h"
#include "flash/flash_type_table.h"
#include "image/image_analysis.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/rebuild_string_area.h"
#include "platform/folders.h"

namespace burnbox::image {
namespace {

constexpr size_t kSector = 0x1000;
constexpr uint32_t kOkapiSerialArea = 0xE000;
// Also the test for an area being there at all: erased flash reads 0xFF in the length byte and
// fails it.
constexpr uint8_t kLongestKeptSlot = 66;  // descriptor length of a keepable area

// Byte 1 repeats the descriptor length that follows it, and the text is stored as 16-bit
// little-endian units. The 12 characters give length 26 and a slot of 28 bytes, the same size rule
// that a slot read from the camera keeps.
std::vector<uint8_t> default_manufacturer_slot() {
  constexpr std::string_view kText = "Arvelon INC.";
  const auto length = static_cast<uint8_t>(2 * kText.size() + 2);
  std::vector<uint8_t> slot = {0x00, length, length, 0x03};
  for (char c : kText) {
    slot.push_back(static_cast<uint8_t>(c));
    slot.push_back(0);
  }
  return slot;
}

const std::vector<uint8_t> kDefaultSerialSlot = {0x00, 0x04, 0x04, 0x03, 0x07, 0x00};

bool save_helper(FamilyCode family, int area, std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return platform::replace_private_file(serial_helper_file(family, area), text);
}

// A helper file's bytes when they hold a plausible area: its length byte
// (byte 1) plus `extra` is the file's size.
std::optional<std::vector<uint8_t>> load_helper(FamilyCode family, int area, size_t extra) {
  std::error_code error;
  auto path = serial_helper_file(family, area);
  // Only a file this user left in a private folder is burned back.
  if (!platform::private_folder_problem(path.parent_path()).empty() ||
      std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    return std::nullopt;
  }
  auto size = std::filesystem::file_size(path, error);
  if (error || size < 2 || size > kLongestKeptSlot + extra) return std::nullopt;
  FwImage file;
  if (!read_image_file(path, file).ok()) return std::nullopt;
  const auto& bytes = file.bytes;
  if (bytes[1] > kLongestKeptSlot || bytes.size() != size_t{bytes[1]} + extra) return std::nullopt;
  return bytes;
}

bool is_okapi_rework_image(const ImageView& image) {
  return image.matches(0, {0x55, 0x90}) || has_header_type(image, 0x10, 0x1F);
}

// Families 'h' and 'i' keep the whole sector at 0xE000.
ImageResult keep_okapi_area(std::vector<uint8_t>& image, FlashReader& camera) {
  const FamilyCode family = camera.family();
  std::vector<uint8_t> area(kSector);
  if (camera.read_flash(kOkapiSerialArea, area) != kOk) {
    return ImageResult::failure("cannot read the camera's serial-number area at 0xE000");
  }
  if (image.size() <= kOkapiSerialArea) {
    return ImageResult::failure(
        format("the image (%zu bytes) ends before the serial-number area at 0xE000", image.size()));
  }
  const size_t saved = size_t{area[1]} + 5;
  const bool valid = area[1] <= kLongestKeptSlot;
  // Saved before the image changes, and only when valid, so an invalid area does not replace the
  // helper file that is needed below.
  if (valid && !save_helper(family, 1, std::span(area).first(saved))) {
    return ImageResult::failure("cannot save the serial-number area to " + serial_helper_file(family, 1).string());
  }
  // The image may end inside the sector: one of 0xE800 bytes takes just 0x800 of them.
  const size_t count = std::min(kSector, image.size() - kOkapiSerialArea);
  std::copy_n(area.begin(), count, image.begin() + kOkapiSerialArea);
  // An invalid area is what a rework interrupted after the erase leaves; the
  // helper file then still holds the area the camera had.
  if (!valid) {
    if (auto helper = load_helper(family, 1, 5); helper && helper->size() <= count) {
      std::copy(helper->begin(), helper->end(), image.begin() + kOkapiSerialArea);
    }
  }
  return {};
}

// One string area of the camera as a slot, when it holds one.
std::optional<std::vector<uint8_t>> camera_slot(FlashReader& camera, uint32_t address, std::string& error) {
  if (address == kNoSerialArea) return std::nullopt;
  std::vector<uint8_t> area(kSector);
  if (camera.read_flash(address, area) != kOk) {
    // A message here means the read failed; an empty result without one means there is no usable
    // area, and kept_slot may fall back.
    error = format("cannot read the camera's serial-number area at 0x%X", address);
    return std::nullopt;
  }
  if (area[1] > kLongestKeptSlot) return std::nullopt;
  area.resize(size_t{area[1]} + 2);
  return area;
}

// The slot to keep for one area: the camera's (saved to its helper file), else
// the helper file's, else the built-in default.
ImageResult kept_slot(FlashReader& camera, uint32_t address, int area, const std::vector<uint8_t>& fallback,
                      std::vector<uint8_t>& slot) {
  std::string error;
  auto from_camera = camera_slot(camera, address, error);
  // Falling back here would put other bytes in place of a string the camera may still hold.
  if (!error.empty()) return ImageResult::failure(error);
  const FamilyCode family = camera.family();
  if (from_camera) {
    if (!save_helper(family, area, *from_camera)) {
      return ImageResult::failure("cannot save the serial-number area to " + serial_helper_file(family, area).string());
    }
    slot = std::move(*from_camera);
  } else if (auto helper = load_helper(family, area, 2)) {
    slot = std::move(*helper);
  } else {
    slot = fallback;
  }
  return {};
}

bool keeps_second_area(const ImageView& image) {
  if (!has_header_type(image, kHeaderOkapi, kHeaderLynxB) && !image.matches(0, {kHeaderMark, kHeaderIbex})) {
    return false;
  }
  auto slot = device_descriptor_slot(image.bytes());
  if (!slot) return false;
  // In a USB device descriptor, serial index 0 means there is no serial string, and 0xFF is what
  // an erased byte reads. Any other value makes keep_string_areas take the second area too.
  auto index = image.byte(*slot + kSlotSerialIndex);
  return index && *index != 0x00 && *index != 0xFF;
}

// Puts the kept slots in place of the image's strings 0 and 2: laid out anew
// where the image's string area can be rebuilt, else in place when each fits.
ImageResult place_slots(std::vector<uint8_t>& image, const std::vector<std::pair<int, std::vector<uint8_t>>>& kept) {
  std::vector<uint8_t> scratch = image;
  const ImageAnalysis analysis = analyse_image({.image = scratch});
  const ImageCode code = analysis.code;
  const ImageLayout& layout = analysis.layout;
  const ImageResult& located = analysis.located;
  if (!located.ok() || layout.strings.size() < 3) {
    return ImageResult::failure("the image has no string slots to take the camera's serial-number area" +
                                (located.message.empty() ? std::string() : ": " + located.message));
  }
  ImageLayout fresh = layout;
  for (const auto& [index, bytes] : kept) {
    StringSlot& slot = fresh.strings[static_cast<size_t>(index)];
    slot.bytes = bytes;
    slot.length = static_cast<uint8_t>(bytes.size() - 2);
  }
  if (code == image::ImageCode::kG || code == image::ImageCode::kH || code == image::ImageCode::kI) {
    std::vector<uint8_t> rebuilt;
    ImageResult result = rebuild_string_area(image, code, fresh, layout, kStringLocSearch, false, rebuilt);
    if (!result.ok())
      return ImageResult::failure("the camera's serial-number area does not fit the image: " + result.message);
    image = std::move(rebuilt);
    return {};
  }
  for (const auto& [index, bytes] : kept) {
    const StringSlot& slot = layout.strings[static_cast<size_t>(index)];
    if (bytes.size() > slot.size()) {
      return ImageResult::failure(
          format("the camera's serial-number area (%zu bytes) is longer than the image's "
                 "string slot at 0x%X (%zu bytes)",
                 bytes.size(), slot.offset, slot.size()));
    }
  }
  for (const auto& [index, bytes] : kept) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + layout.strings[static_cast<size_t>(index)].offset);
  }
  return {};
}

ImageResult keep_string_areas(std::vector<uint8_t>& image, FlashReader& camera) {
  ImageView view(image);
  // Only an image with a header table has string slots to take the areas.
  if (!has_header_type(view, 0x10, 0x2F)) return {};
  const uint32_t address = serial_area_address(camera);
  std::vector<std::pair<int, std::vector<uint8_t>>> kept(1);
  kept[0].first = kManufacturerString;
  if (ImageResult r = kept_slot(camera, address, 1, default_manufacturer_slot(), kept[0].second); !r.ok()) return r;
  if (keeps_second_area(view)) {
    // The marker must not be added to: 0xFFFF + 0x1000 is 0x10FFF, which camera_slot would take
    // for a real address.
    const uint32_t second = address == kNoSerialArea ? kNoSerialArea : address + kSector;
    kept.emplace_back(kSerialString, std::vector<uint8_t>{});
    if (ImageResult r = kept_slot(camera, second, 2, kDefaultSerialSlot, kept[1].second); !r.ok()) return r;
  }
  return place_slots(image, kept);
}

}  // namespace

uint32_t serial_area_address(FlashReader& camera) {
  const camera::FamilyFacts& facts = camera::facts_of(camera.family());
  if (facts.serial_area_address) return *facts.serial_area_address;
  if (!facts.serial_area_entry) return kNoSerialArea;
  uint8_t head[64] = {};
  if (camera.read_window(0, head) != kOk) return kNoSerialArea;
  if (head[0] != kHeaderMark || head[1] < 0x10 || head[1] > 0x2F) return kNoSerialArea;
  uint8_t word[2] = {};
  if (camera.read_window(get_be16(head + kHeaderTableWord) + *facts.serial_area_entry, word) != kOk)
    return kNoSerialArea;
  // Added in 32 bits, so a stored 0xF800 gives 0x10800 instead of wrapping.
  return get_be16(word) + uint32_t{kSector};
}

// The name depends on family and area, not on the single camera, so a new save takes the place of
// the last one.
std::filesystem::path serial_helper_file(FamilyCode family, int area) {
  const std::string_view prefix = camera::facts_of(family).helper_prefix;
  return platform::temp_folder() / (std::string(prefix) + (area == 2 ? "AVSN-2.bin" : "AVSN.bin"));
}

ImageResult keep_serial_area(std::vector<uint8_t>& image, FlashReader& camera) {
  const families::FamilyImageRules& rules = families::image_rules_for(camera.family());
  if (rules.keep_serial_area != nullptr) return rules.keep_serial_area(image, camera);
  if (camera::facts_of(camera.family()).rework_keeps_fixed_area && is_okapi_rework_image(ImageView(image))) {
    return keep_okapi_area(image, camera);
  }
  return keep_string_areas(image, camera);
}

}  // namespace burnbox::image
