#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "camera/family_code.h"

namespace burnbox::camera {

// How a family's flash write protection is lifted.
enum class Unprotect : uint8_t {
  kStatusRegister,  // a status register write over the register route
  kAuxEngine,       // through the auxiliary engine, with the part's custom definition
  kNotSupported,
};

// How a download reaches the family's flash.
enum class DownloadRoute : uint8_t {
  kFlashService,   // the camera's own flash service, erased and written block by block
  kDfuStream,      // a stream the chip's boot code writes into the flash itself
  kFlashLoader,    // the camera restarts into a flash loader, which knows its part
  kParallelFlash,  // a parallel flash behind a loader the tool downloads first
};

// How a flash loader image the tool streams marks the flash as the image to
// boot once it is in.
enum class LoaderImageEnd : uint8_t {
  kNone,
  kCompleteSelector,  // the download-complete selector
  kHeaderOfLastType,  // a header of the type the last image header had
  kFixedHeader,       // a header of the family's one type
  kValidByte,         // one byte at 0 that says the image is valid
};

// Flash bytes [begin, end).
struct FlashSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// Which flash bytes a compare of the burned image leaves out, because the
// camera keeps its own there.
enum class CameraOwnAreas : uint8_t {
  kCodeByteAndSerialArea,  // the flash code byte and the serial-number area to the image's end
  kFixed,                  // the two fixed spans of the facts row
  kNone,                   // every byte is compared
};

// Where an image carries the code byte that tells the family's firmware
// which command set its flash part speaks, and the byte for each command
// class (classes 0 to 6, then the custom class).
struct FlashCodePlace {
  uint32_t offset = 0;
  std::array<uint8_t, 8> by_class{};
};

// What differs between the chip families: code asks these facts instead of
// testing family codes. Each family's row lives in its folder under
// families/; a code without a family (undecided, or the "any" of a request)
// takes the defaults.
struct FamilyFacts {
  FamilyCode family = FamilyCode::kUndecided;
  DownloadRoute route = DownloadRoute::kFlashService;
  // A burn carries the camera's calibration blocks into the new image, and a
  // rework its serial-number area; a family whose loader keeps them itself
  // leaves the image as it is.
  bool carries_camera_areas = true;
  // The flash service answers only after the chip's programming interface is
  // switched on, whatever the controller's variant.
  bool service_needs_programming_interface = false;
  // After a download the chip is restarted a second time before it boots
  // the new image.
  bool restarts_twice = false;
  // The flash's bytes go through the 64-byte window route, not the
  // register route's SPI master.
  bool window_route = false;
  // Parts of command class 6 take the image in 32-byte pages.
  bool page_mode = false;
  // The flash service writes a marker block ahead of the image.
  bool marker_before_image = false;
  // The flash loader is told that the flash is a serial one.
  bool serial_flash_switch = false;
  Unprotect unprotect = Unprotect::kStatusRegister;
  // The flash's protection can be set again after a download.
  bool can_protect = true;
  std::optional<FlashCodePlace> flash_code;
  // The loader download marks the flash so that the boot code runs the
  // loader: this byte at 0 (an invalid image header) and the loader's own
  // six-byte mark copied at this offset, where the boot code looks for it.
  uint8_t loader_boot_marker = 0xF5;
  uint32_t loader_mark_offset = 0xF000;
  // Helper files that keep a camera's serial-number areas between the read
  // and the burn start with this prefix.
  std::string_view helper_prefix = "default_";
  // Where the camera's serial-number area lies: at a fixed flash address, or
  // behind this header table entry of the image in the flash (the end of its
  // strings, rounded to the next sector); neither means it has none.
  std::optional<uint32_t> serial_area_address = std::nullopt;
  std::optional<uint32_t> serial_area_entry = std::nullopt;
  // The header table entry that gives the first of the three calibration
  // blocks a burn carries over from the camera's flash.
  uint32_t calibration_entry = 61;
  // Each 64-byte window transfer carries its byte count in its first byte,
  // leaving 63 bytes of data.
  bool window_count_byte = false;
  // The type number is the word before the image's header table.
  bool type_number_before_header_table = false;
  // The type number is the big-endian word 8 bytes before the end of this
  // flash sector.
  std::optional<uint32_t> type_number_sector = std::nullopt;
  // A rework image of the family's own kind keeps the serial-number area at
  // its fixed address as one block.
  bool rework_keeps_fixed_area = false;
  // The bit of the firmware's flags register that is clear while a signed
  // firmware protects itself; 0 when the family has no such protection.
  uint8_t firmware_protection_bit = 0;
  // Before a burn the image header is cleared, and the burn bits.
  bool burn_clears_header = false;
  bool burn_clears_burn_bits = false;
  // A parallel flash is written through a flash loader image that the tool
  // streams first.
  bool parallel_flash_by_loader_image = false;
  LoaderImageEnd loader_image_end = LoaderImageEnd::kNone;
  // The controller may hold two flash banks, read and erased one at a time.
  bool may_have_two_banks = false;
  // The controller's start-up state may ask for the boot bit and a restart
  // before the camera can be programmed.
  bool start_up_may_need_boot_bit = false;
  // The image's strings are rewritten from the rules; a family whose loader
  // takes the image as it is leaves them.
  bool rewrites_image_strings = true;
  CameraOwnAreas own_areas = CameraOwnAreas::kCodeByteAndSerialArea;
  std::array<FlashSpan, 2> fixed_own_areas{};
  // The chip identities (register 0x20FF) of the family, by their high
  // nibble: those it is decided from, and those a request for the family
  // opens.
  std::span<const uint8_t> decided_by_high_nibbles = {};
  std::span<const uint8_t> opened_by_high_nibbles = {};
  // Of two families sharing a nibble, this one is decided when the chip's
  // boot request register carries the mark.
  bool decided_by_boot_request_mark = false;
  // The family takes every even identity that no nibble decides, and these
  // odd ones.
  bool takes_unclaimed_even_identities = false;
  std::span<const uint8_t> unclaimed_odd_identities = {};
  // The family is decided by the chip's own signature, over its identity.
  bool decided_by_signature = false;
  // The chip-select value of the register SPI master.
  uint8_t cs_hold_value = 0;
};

const FamilyFacts& facts_of(FamilyCode family);

inline DownloadRoute route_of(FamilyCode family) { return facts_of(family).route; }
inline bool has_parallel_flash(FamilyCode family) { return route_of(family) == DownloadRoute::kParallelFlash; }
inline bool runs_flash_loader(FamilyCode family) { return route_of(family) == DownloadRoute::kFlashLoader; }

}  // namespace burnbox::camera
