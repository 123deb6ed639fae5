/*
 * Copies calibration data from the connected camera's flash into an image that is about to be
 * downloaded. carry_calibration picks one of two layouts by family: three blocks located through a
 * table in the flash head, or one larger block at a fixed distance from the stage. Both look for
 * the mark in the camera first, and both write to the image only after their reads and checks are
 * done, so an early return leaves it untouched.
 */
#include "image/calibration.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "image/image_view.h"

namespace burnbox::flash {
namespace {

constexpr size_t kSector = 0x1000;
constexpr size_t kBlockSize = 768;
constexpr size_t kFlashHead = 0x10000;
constexpr uint32_t kMarkSector = 0xF000;
constexpr size_t kMarkOffsets[3] = {0xFFD0, 0xFFE0, 0xFFF0};
constexpr uint8_t kMark[3] = {'0', 'd', 'x'};
constexpr uint8_t kReversedMark[3] = {'x', 'd', '0'};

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

// Family 'n' keeps one 3072-byte block in the sector 0x3000 above the stage.
ImageResult carry_gecko_block(std::vector<uint8_t>& image, FlashReader& camera) {
  constexpr uint32_t kBlockBase = 0x3000;
  constexpr size_t kGeckoBlock = 3072;
  uint8_t layout = 0;
  if (camera.read_register(camera::reg::kStagedLayout, layout) != kOk) {
    return ImageResult::failure("cannot read the camera's flash layout register");
  }
  uint32_t address = kBlockBase;
  // With the layout bit set, the block moves up by the stage address stored at 0x7064: a stage of
  // 0x20000 puts it at 0x23000. With the bit clear it stays at 0x3000.
  if ((layout & camera::reg::kStagedLayoutBit) != 0) {
    std::vector<uint8_t> info(kSector);
    if (camera.read_flash(0x7000, info) != kOk) return ImageResult::failure("cannot read the camera's info block");
    uint32_t stage = get_be32(info.data() + 0x64);
    // A stage address above this limit ends the work with the image unchanged.
    if (stage > 0x01000000) return {};
    address += stage;
  }
  std::vector<uint8_t> block(kSector);
  // The camera's mark directly follows the block, at byte 3072 of the sector just read.
  if (camera.read_flash(address, block) != kOk || !ImageView(block).matches(kGeckoBlock, kMark)) return {};
  // An image of the stage alone starts at the stage address.
  const size_t at = ImageView(image).matches(0x100, {'D', 'Z'}) ? kBlockBase : address;
  // The image has to hold the reversed mark "xd0" behind the block's place, otherwise it stays as
  // it is. With a stage of 0x20000 that is 0x23C00 in a full image and 0x3C00 in one of the stage
  // alone.
  if (!ImageView(image).matches(at + kGeckoBlock, kReversedMark)) return {};
  std::copy_n(block.begin(), kGeckoBlock, image.begin() + static_cast<long>(at));
  std::copy(std::begin(kMark), std::end(kMark), image.begin() + static_cast<long>(at + kGeckoBlock));
  return {};
}

}  // namespace

ImageResult carry_calibration(std::vector<uint8_t>& image, FlashReader& camera) {
  if (camera.family() == camera::FamilyCode::kN) return carry_gecko_block(image, camera);
  return carry_header_blocks(image, camera);
}

}  // namespace burnbox::flash
