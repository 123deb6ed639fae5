#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "sim/chip_profile.h"
#include "sim/enum_names.h"
#include "sim/usb_identity.h"

// How a simulated controller boots: it reads its flash the way the maker's
// boot code does, finds the image's USB identity and strings in the layout
// the image carries, and runs it; a flash without a bootable image (blank,
// or held back by a boot marker) leaves the controller in its boot code.
// This reading is the bench's own and shares no code with the product's
// image handling, so that a fault there shows up as a camera that does not
// come back as expected.
namespace burnbox::sim {

enum class BootState { kImage, kBootCode, kLoader };

// The live state words of a bench camera.
inline constexpr std::array<EnumName<BootState>, 3> kBootStateNames{
    {{BootState::kImage, "image"}, {BootState::kBootCode, "boot-code"}, {BootState::kLoader, "loader"}}};

// Where a restart is headed.
enum class BootTarget {
  kNormal,       // boot the flash
  kRomLoader,    // the controller's own loader
  kFlashLoader,  // the loader stage kept in the flash (two-stage layouts)
};

struct BootResult {
  BootState state = BootState::kBootCode;
  UsbIdentity identity;
  uint8_t bank = 0;  // the flash half booted from, on two-bank controllers
};

struct BootSettings {
  bool two_stage = false;
  bool two_banks = false;
  uint8_t preferred_bank = 0;
};

// What a controller's registers (read by `reg`) tell its boot: a two-stage
// layout by the staged-layout bit, or on a loader-mode family by its stage
// request; two banks by the bank layout.
BootSettings boot_settings_from(const ChipProfile& profile, const std::function<uint8_t(uint16_t)>& reg,
                                uint8_t preferred_bank = 0);

BootResult boot_camera(const ChipProfile& profile, std::span<const uint8_t> flash, BootTarget target,
                       const BootSettings& settings);

// The identity and strings of an image starting at the first byte of
// `flash`; nullopt when no layout the boot code knows is found there.
std::optional<UsbIdentity> image_identity(std::span<const uint8_t> flash);

// A boot block of the family 'l' loader: its device descriptor within the
// first 8 KiB names the maker's reference loader. Returns its identity.
std::optional<UsbIdentity> boot_block_identity(std::span<const uint8_t> flash);

UsbIdentity boot_code_identity(const ChipProfile& profile);

}  // namespace burnbox::sim
