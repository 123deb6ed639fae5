#include "image/calibration.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "families/image_rules.h"
#include "image/image_view.h"

namespace burnbox::image {
namespace {

constexpr size_t kSector = 0x1000;
constexpr size_t kBlockSize = 768;
constexpr size_t kFlashHead = 0x10000;
constexpr uint32_t kMarkSector = 0xF000;
constexpr size_t kMarkOffsets[3] = {0xFFD0, 0xFFE0, 0xFFF0};
constexpr uint8_t kMark[3] = {'0', 'd', 'x'};

ImageResult carry_header_blocks(std::vector<uint8_t>& image, FlashReader& camera) {
  std::vector<uint8_t> sector(kSector);
  // A failed read here counts as no marks, not as an error; from the next read on, a failure
  // refuses the download.
  if (camera.read_flash(kMarkSector, sector) != kOk) return {};
  for (size_t i = 0; i < 3; ++i) {
    if (sector[kMarkOffsets[i] - kMarkSector] != kMark[i]) return {};
  }
  std::vector<uint8_t> flash(kFlashHead);
  if (camera.read_flash(0, flash) != kOk) return ImageResult::failure("cannot read the camera's calibration blocks");
  ImageView view(flash);
  // The big-endian word at byte 4 gives the table's base, and the family's entry number counts
  // 16-bit words from there. A base of 0x0100 and an entry of 10 give 0x0114, so the three block
  // offsets lie at 0x0114, 0x0116 and 0x0118.
  const size_t entry =
      size_t{get_be16(flash.data() + 4)} + 2 * size_t{camera::facts_of(camera.family()).calibration_entry};
  std::array<size_t, 3> blocks{};
  for (size_t i = 0; i < 3; ++i) {
    auto offset = view.be16(entry + 2 * i);
    // Each block must fit both the flash head it is copied from and the image it is copied to,
    // since the copy below uses the same offset in both without further checks.
    if (!offset || !view.contains(*offset, kBlockSize) || !ImageView(image).contains(*offset, kBlockSize)) {
      return ImageResult::failure(
          format("the camera's calibration block %zu lies outside the image (%zu bytes)", i, image.size()));
    }
    blocks[i] = *offset;
  }
  // Checking the highest mark offset covers the two lower ones: the image needs at least 0xFFF1
  // bytes.
  if (!ImageView(image).contains(kMarkOffsets[2], 1)) {
    return ImageResult::failure(
        format("the image (%zu bytes) is too short to keep the camera's calibration", image.size()));
  }
  for (size_t offset : blocks) {
    std::copy_n(flash.begin() + static_cast<long>(offset), kBlockSize, image.begin() + static_cast<long>(offset));
  }
  for (size_t i = 0; i < 3; ++i) image[kMarkOffsets[i]] = kMark[i];
  return {};
}

}  // namespace

ImageResult carry_calibration(std::vector<uint8_t>& image, FlashReader& camera) {
  if (const auto own = families::image_rules_for(camera.family()).carry_calibration) return own(image, camera);
  return carry_header_blocks(image, camera);
}

}  // namespace burnbox::image
