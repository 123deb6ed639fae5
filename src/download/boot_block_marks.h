#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_identity.h"
#include "flash/maker_assets.h"
#include "image/fw_image.h"

// Family 'l' controllers keep a boot block in front of their application and
// take both through their loader. Before a download the tool decides, from
// the image, the boot block already on the camera and the identity the
// camera answers with, which stage marks the loader session runs with and
// whether the boot block has to go in first.
namespace burnbox::flash {
class XuLink;
}  // namespace burnbox::flash

namespace burnbox::download {

// How much of the camera's flash is read to find its boot block's version.
inline constexpr size_t kBootHeadRead = 0x3000;

// A boot block's version: the big-endian words at 0x1FFC and 0x1FFE.
struct BootVersion {
  uint16_t high = 0;
  uint16_t low = 0;
};

// The version of the project's boot block; an image's older block is
// replaced by it.
inline constexpr BootVersion kBuiltinBootVersion{.high = 0x2017, .low = 0x0816};

// What the camera's flash holds: the bcdDevice of its application and the
// version of its boot block (all zero when no application descriptor is
// found in the boot block's area).
struct CameraBoot {
  uint16_t bcd = 0;
  BootVersion version;
};

CameraBoot camera_boot(std::span<const uint8_t> flash_head);
BootVersion boot_version(std::span<const uint8_t> image);

// Replaces the image's boot block by the built-in one (or the maker's file)
// when that is newer; `version` receives the version the image then carries.
image::ImageResult refresh_boot_block(std::span<uint8_t> image, const flash::MakerAssets& assets, bool real_hardware,
                                      BootVersion& version);

// The two marks of a loader session: the stage mark ('P' a loader that
// came up empty, 'Q' or 'R' a reference loader) and the image's mark ('Q'
// or 'R' for an image with a boot block, 0 without).
struct StageMarks {
  char stage = 0;
  char image = 0;
};

// `marked` says whether the image carries a boot block (its own marker at
// 0x2000); `image_version` is that block's version after refresh_boot_block.
StageMarks decide_stage_marks(bool marked, BootVersion image_version, const CameraBoot& boot,
                              const camera::CameraIdentity& id);

// Whether the boot block is programmed in a session of its own first.
bool boot_block_first(const StageMarks& marks);

// The stage mark for the application after the boot block went in: the
// camera restarted and answers with the new block's identity.
char stage_mark_after_boot_block(const CameraBoot& boot, const camera::CameraIdentity& id);

// What becomes of register 0x004F (the loader's keep-the-boot-block switch)
// before the session: cleared when the boot block is replaced by a newer
// one, written back with the value read before the restart when the
// controller asked for it (register 0x20D0 = 0x10) or the flash does not
// start with an 0x89 0x16 image, otherwise left alone.
enum class BootSwitch { kLeave, kClear, kRestore };
BootSwitch boot_switch(const StageMarks& marks, bool switch_read, uint8_t reg20d0, const uint8_t first_bytes[2]);
void apply_boot_switch(flash::XuLink& link, BootSwitch action, uint8_t saved_value);

}  // namespace burnbox::download
