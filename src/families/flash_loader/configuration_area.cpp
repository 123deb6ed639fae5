#include "families/flash_loader/configuration_area.h"

#include <algorithm>
#include <utility>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/register_map.h"
#include "image/image_marks.h"
#include "image/image_view.h"

namespace burnbox::families::flash_loader {
namespace {

using image::FlashReader;
using image::ImageResult;
using image::ImageView;

constexpr size_t kSector = 0x1000;
constexpr uint32_t kInfoSector = 0x7000;
constexpr size_t kInfoStageSelector = 0x41;
constexpr size_t kInfoStageAddress = 0x64;
constexpr size_t kInfoIdentitySelector = 0x2E;
constexpr uint32_t kConfigFromBase = 0x2000;
constexpr size_t kRecordSize = 6;  // vendor id, product id, bcdDevice
constexpr size_t kSlotRoom = 0x40;

struct Write {
  size_t offset;
  std::vector<uint8_t> bytes;
};

class ConfigurationKeep {
 public:
  ConfigurationKeep(std::vector<uint8_t>& image, FlashReader& camera) : image_(image), camera_(camera) {}

  ImageResult run() {
    uint8_t layout = 0;
    if (camera_.read_register(camera::reg::kStagedLayout, layout) != kOk) {
      return ImageResult::failure("cannot read the camera's flash layout register");
    }
    info_.resize(kSector);
    if ((layout & camera::reg::kStagedLayoutBit) != 0) {
      if (camera_.read_flash(kInfoSector, info_) != kOk) {
        return ImageResult::failure("cannot read the camera's info block at 0x7000");
      }
      const uint8_t stage = info_[kInfoStageSelector];
      if (stage == 0x00 || stage == 0xFF) return {};
      base_ = get_be32(info_.data() + kInfoStageAddress);
    }
    if (base_ != 0 && (base_ < kSector || base_ > 0x01000000)) {
      return ImageResult::failure(format("the camera's info block names an implausible stage address 0x%X", base_));
    }
    start_ = base_ == 0 ? 0 : base_ - kSector;
    flash_.resize(base_ == 0 ? 3 * kSector : 4 * kSector);
    if (camera_.read_flash(start_, flash_) != kOk) {
      return ImageResult::failure(format("cannot read the camera's configuration block near 0x%X", base_));
    }
    config_ = base_ + kConfigFromBase;
    if (!ImageView(flash_).matches(config_ - start_, {'M', 'O', 'S', 'S'})) return {};
    // A full two-stage image is written from flash address 0; any other image
    // holds the stage alone and is written from the stage address.
    image_base_ = is_two_stage_image(ImageView(image_)) ? 0 : base_;
    return collect_and_apply();
  }

 private:
  uint8_t flash_byte(uint32_t address) const { return flash_[address - start_]; }

  ImageResult collect_and_apply() {
    const uint8_t selectors[2] = {base_ != 0 ? info_[kInfoIdentitySelector] : flash_byte(config_ + 0x8E),
                                  flash_byte(config_ + 0x90)};
    std::vector<Write> writes;
    for (uint8_t selector : selectors) {
      if (selector < 1 || selector > 3) break;
      const uint32_t record = config_ + 0x40 + static_cast<uint32_t>(kRecordSize) * (selector - 1u);
      const uint32_t slot = config_ + 0xC0 + static_cast<uint32_t>(kSlotRoom) * (selector - 1u);
      const size_t length = flash_byte(slot);
      if (length > kSlotRoom) {
        return ImageResult::failure(format("the camera's string slot at 0x%X is damaged (length %zu)", slot, length));
      }
      for (auto [address, count] : {std::pair<uint32_t, size_t>{record, kRecordSize}, {slot, length}}) {
        if (address < image_base_ || !ImageView(image_).contains(address - image_base_, count)) {
          return ImageResult::failure(
              format("the image (%zu bytes) does not hold the configuration block's "
                     "bytes at flash 0x%X",
                     image_.size(), address));
        }
        auto from = flash_.begin() + (address - start_);
        writes.push_back({address - image_base_, std::vector<uint8_t>(from, from + static_cast<long>(count))});
      }
    }
    for (const Write& write : writes) std::copy(write.bytes.begin(), write.bytes.end(), image_.begin() + write.offset);
    return {};
  }

  std::vector<uint8_t>& image_;
  FlashReader& camera_;
  std::vector<uint8_t> info_;
  std::vector<uint8_t> flash_;
  uint32_t base_ = 0;
  uint32_t start_ = 0;
  uint32_t config_ = 0;
  uint32_t image_base_ = 0;
};

}  // namespace

ImageResult keep_configuration_area(std::vector<uint8_t>& image, FlashReader& camera) {
  return ConfigurationKeep(image, camera).run();
}

}  // namespace burnbox::families::flash_loader
