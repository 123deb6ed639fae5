#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// The camera controllers of the maker, one profile per chip family: the chip
// identity and variant registers a family is recognised by, and the few ways
// in which its firmware behaves differently. The bench decides a camera's
// family from its registers with the same table the controllers are sorted by,
// so a camera plugged with only a chip identity behaves as that chip would.
namespace burnbox::sim {

struct RegisterValue {
  uint16_t address;
  uint8_t value;
};

struct ChipProfile {
  // The family's name, as the tool's family folders are named; the
  // simulator shares no code with them.
  std::string_view name;
  char family = 'd';
  uint8_t chip = 0;                          // a typical chip identity (register 0x20FF)
  std::span<const RegisterValue> registers;  // variant registers that make the family
  uint16_t boot_code_pid = 0x0B10;           // product id of the controller's boot code
  uint8_t chip_select_value = 0;             // register 0x2025 value that selects the flash
  bool window_count_byte = false;            // selector 22 writes carry their count in byte 0
  bool interleaved_page_mode = false;        // 32-byte page mode takes two interleaved transfers
  bool loader_on_isp_enable = false;         // selector 9 = 1 restarts into the loader (parallel_flash)
  bool loader_mode_requests = false;         // registers 0x20D8 and 0x20DA restart into the loader (flash_loader)
  bool restarts_after_isp = false;           // leaving a loader session restarts the camera
};

const ChipProfile& chip_profile(char family);
std::optional<char> family_from_text(char family);

// The registers a family decision reads.
struct ChipSignature {
  uint8_t chip = 0;
  uint8_t reg_20d0 = 0;
  uint8_t reg_041b = 0;
  uint8_t reg_04d2 = 0;
  bool selector_17_is_4 = false;
};

// The family of a chip as the controllers are sorted: by the high nibble of
// the chip identity, then the 'o' signatures. 'd' when no row fits.
char decide_family(const ChipSignature& signature);

}  // namespace burnbox::sim
