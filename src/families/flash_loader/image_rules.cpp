#include "families/flash_loader/image_rules.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/register_map.h"
#include "families/flash_loader/configuration_area.h"
#include "families/flash_loader/facts.h"
#include "image/image_view.h"

namespace burnbox::families::flash_loader {
namespace {

constexpr size_t kSector = 0x1000;
constexpr uint8_t kMark[3] = {'0', 'd', 'x'};
constexpr uint8_t kReversedMark[3] = {'x', 'd', '0'};
constexpr uint32_t kTypeNumberStaged = 0x80A090;
constexpr uint32_t kTypeNumber = 0x802090;

}  // namespace

image::ImageResult carry_calibration_block(std::vector<uint8_t>& image, image::FlashReader& camera) {
  constexpr uint32_t kBlockBase = 0x3000;
  constexpr size_t kBlockSize = 3072;
  uint8_t layout = 0;
  if (camera.read_register(camera::reg::kStagedLayout, layout) != kOk) {
    return image::ImageResult::failure("cannot read the camera's flash layout register");
  }
  uint32_t address = kBlockBase;
  if ((layout & camera::reg::kStagedLayoutBit) != 0) {
    std::vector<uint8_t> info(kSector);
    if (camera.read_flash(0x7000, info) != kOk)
      return image::ImageResult::failure("cannot read the camera's info block");
    uint32_t stage = get_be32(info.data() + 0x64);
    if (stage > 0x01000000) return {};
    address += stage;
  }
  std::vector<uint8_t> block(kSector);
  if (camera.read_flash(address, block) != kOk || !image::ImageView(block).matches(kBlockSize, kMark)) return {};
  // An image of the stage alone starts at the stage address.
  const size_t at = image::ImageView(image).matches(0x100, {'D', 'Z'}) ? kBlockBase : address;
  if (!image::ImageView(image).matches(at + kBlockSize, kReversedMark)) return {};
  std::copy_n(block.begin(), kBlockSize, image.begin() + static_cast<long>(at));
  std::copy(std::begin(kMark), std::end(kMark), image.begin() + static_cast<long>(at + kBlockSize));
  return {};
}

Status read_type_number(image::FlashReader& camera, std::string& text) {
  text = "FFFF";
  uint8_t layout = 0;
  if (camera.read_register(camera::reg::kStagedLayout, layout) != kOk) return kOk;
  std::array<uint8_t, 4> bytes{};
  uint32_t address = (layout & camera::reg::kStagedLayoutBit) != 0 ? kTypeNumberStaged : kTypeNumber;
  if (camera.read_register32(address, bytes) == kOk) text = format("%02X%02X", bytes[1], bytes[0]);
  return kOk;
}

const FamilyImageRules& image_rules() {
  static constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kK}};
  static const FamilyImageRules kRules{.family = facts().family,
                                       .carry_calibration = &carry_calibration_block,
                                       .keep_serial_area = &keep_configuration_area,
                                       .read_type_number = &read_type_number,
                                       .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::flash_loader
