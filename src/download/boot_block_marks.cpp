#include "download/boot_block_marks.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "camera/register_map.h"
#include "download/load_maker_asset.h"
#include "flash/xu_link.h"
#include "image/image_marks.h"
#include "image/image_view.h"

namespace burnbox::download {
namespace {

constexpr size_t kVersionHigh = 0x1FFC;
constexpr size_t kVersionLow = 0x1FFE;
constexpr uint16_t kReferenceLoaderBcd = 0xBEEF;

// This is a lower bound on the revision, while is_empty_loader() wants an exact one; the product
// ids also differ.
bool is_reference_loader(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == maker_ids().reference_pid && id.bcd_device >= kReferenceLoaderBcd;
}

bool is_empty_loader(const camera::CameraIdentity& id) {
  return id.vid == maker_ids().maker_vid && id.pid == protocol::kLoaderPid && id.bcd_device == protocol::kLoaderBcd;
}

bool newer_than(BootVersion a, BootVersion b) { return a.high > b.high || a.low > b.low; }

}  // namespace

CameraBoot camera_boot(std::span<const uint8_t> flash_head) {
  const image::ImageView view(flash_head);
  std::optional<size_t> at = image::find_pattern(view, image::kUsb2Descriptor, 0, flash::kBootBlockSize);
  if (!at) return {};
  const uint16_t vid = view.le16(*at + image::kDescriptorVid).value_or(0);
  const uint16_t pid = view.le16(*at + image::kDescriptorPid).value_or(0);
  const uint16_t bcd = view.le16(*at + image::kDescriptorBcd).value_or(0);
  if (vid == 0 && pid == 0 && bcd == 0) return {};
  return {.bcd = bcd, .version = boot_version(flash_head)};
}

BootVersion boot_version(std::span<const uint8_t> image) {
  const image::ImageView view(image);
  return {.high = view.be16(kVersionHigh).value_or(0), .low = view.be16(kVersionLow).value_or(0)};
}

image::ImageResult refresh_boot_block(std::span<uint8_t> image, const flash::MakerAssets& assets, bool real_hardware,
                                      BootVersion& version) {
  version = boot_version(image);
  if (!newer_than(kBuiltinBootVersion, version)) return {};
  std::vector<uint8_t> block;
  image::ImageResult loaded = load_maker_asset(flash::MakerAsset::kBootBlock, assets, real_hardware, block);
  if (!loaded.ok()) return loaded;
  std::copy_n(block.begin(), std::min(block.size(), image.size()), image.begin());
  version = boot_version(block);
  return {};
}

StageMarks decide_stage_marks(bool marked, BootVersion image_version, const CameraBoot& boot,
                              const camera::CameraIdentity& id) {
  StageMarks marks;
  // An image without a boot block keeps mark 0 and enters the stage comparison as version 0.0.
  const BootVersion image = marked ? image_version : BootVersion{};
  if (marked) marks.image = image.high >= boot.version.high && image.low > boot.version.low ? 'R' : 'Q';
  if (is_empty_loader(id)) {
    marks.stage = 'P';
  } else if (is_reference_loader(id)) {
    marks.stage = image.high < boot.version.high || image.low > boot.version.low ? 'Q' : 'R';
  }
  return marks;
}

bool boot_block_first(const StageMarks& marks) {
  return (marks.image == 'Q' && marks.stage == 'P') || (marks.image == 'R' && marks.stage == 'Q');
}

// With 0xBEEF reported by the camera, an application at 0x0100 in flash gives 'Q' and one at
// 0xBEEF gives 'R'.
char stage_mark_after_boot_block(const CameraBoot& boot, const camera::CameraIdentity& id) {
  if (!is_reference_loader(id)) return 'P';
  return boot.bcd < id.bcd_device ? 'Q' : 'R';
}

// Clearing is tested first and so wins over restoring. Restoring needs switch_read, since without
// it there is no saved value to write back. With first bytes 0x89 0x16 and reg20d0 at 0, the
// switch is left alone.
BootSwitch boot_switch(const StageMarks& marks, bool switch_read, uint8_t reg20d0, const uint8_t first_bytes[2]) {
  if (marks.image == 'R' && marks.stage == 'Q') return BootSwitch::kClear;
  const bool image_header = first_bytes[0] == 0x89 && first_bytes[1] == 0x16;
  if (switch_read && (reg20d0 == 0x10 || !image_header)) return BootSwitch::kRestore;
  return BootSwitch::kLeave;
}

void apply_boot_switch(flash::XuLink& link, BootSwitch action, uint8_t saved_value) {
  constexpr const char* kWhy =
      "the switch only chooses which block the boot code starts from; the download's read-back checks what it wrote";
  if (action == BootSwitch::kClear) discard(link.write_register(camera::reg::kBootBlockSwitch, 0), kWhy);
  if (action == BootSwitch::kRestore) discard(link.write_register(camera::reg::kBootBlockSwitch, saved_value), kWhy);
}

}  // namespace burnbox::download
