#include "sim/chip_profile.h"

#include "sim/chip_registers.h"

namespace burnbox::sim {
namespace {

constexpr RegisterValue kParallelFlashRegisters[] = {{reg::kBootRequest, 0x10}};

// Rows leave out what a family shares with the others.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

const ChipProfile kProfiles[] = {
    {.name = "paged_service",
     .family = 'f',
     .chip = 0x62,
     .boot_code_pid = 0x0B09,
     .chip_select_value = 2,
     .interleaved_page_mode = true},
    {.name = "paged_service",
     .family = 'g',
     .chip = 0x92,
     .boot_code_pid = 0x0B09,
     .chip_select_value = 2,
     .interleaved_page_mode = true},
    {.name = "paged_service_fixed_areas",
     .family = 'h',
     .chip = 0x80,
     .boot_code_pid = 0x0B09,
     .interleaved_page_mode = true},
    {.name = "service_fixed_areas", .family = 'i', .chip = 0xA8, .boot_code_pid = 0x0B10},
    {.name = "dfu_stream", .family = 'j', .chip = 0xB6, .boot_code_pid = 0x0B10, .window_count_byte = true},
    {.name = "header_boot_service", .family = 'k', .chip = 0xC5, .boot_code_pid = 0x0B10},
    {.name = "parallel_flash",
     .family = 'l',
     .chip = 0xA8,
     .registers = kParallelFlashRegisters,
     .boot_code_pid = 0x0B10,
     .loader_on_isp_enable = true,
     .restarts_after_isp = true},
    {.name = "loader_image", .family = 'm', .chip = 0xD2, .boot_code_pid = 0x0B10},
    {.name = "flash_loader", .family = 'n', .chip = 0x0E, .boot_code_pid = 0x0B13, .loader_mode_requests = true},
    {.name = "dual_bank_service", .family = 'o', .chip = 0x1F, .boot_code_pid = 0x0B13},
    {.name = "undecided", .family = 'd', .chip = 0x01, .boot_code_pid = 0x0B13},
};

#pragma GCC diagnostic pop

}  // namespace

const ChipProfile& chip_profile(char family) {
  for (const ChipProfile& p : kProfiles) {
    if (p.family == family) return p;
  }
  // An unknown letter gets the last row, so the 'd' entry must stay at the end of the table.
  return kProfiles[sizeof kProfiles / sizeof kProfiles[0] - 1];
}

std::optional<char> family_from_text(char family) {
  // 'd' has a row but lies outside this range, so it gives nullopt.
  if (family >= 'f' && family <= 'o') return family;
  return std::nullopt;
}

char decide_family(const ChipSignature& s) {
  char family = 'd';
  switch (s.chip >> 4) {
    case 0x6:
      family = 'f';
      break;
    case 0x9:
      family = 'g';
      break;
    case 0x8:
      family = 'h';
      break;
    case 0xA:
      // Both families list 0xA8 as their chip, so only this register separates them.
      family = s.reg_20d0 == 0x10 ? 'l' : 'i';
      break;
    case 0xB:
      family = 'j';
      break;
    case 0xC:
    case 0xE:
      family = 'k';
      break;
    case 0xD:
      family = 'm';
      break;
    default:
      // 0x0E and 0x0F become 'n', while 0x01 stays 'd'.
      if (s.chip % 2 == 0 || s.chip == 0x0F) family = 'n';
      break;
  }
  // These checks follow the switch so that they override the nibble: 0xA8 with 0x0D and 0x08 ends
  // as 'o', not 'i' or 'l'.
  if (s.reg_041b == 0x0D && s.reg_04d2 == 0x08) family = 'o';
  if (s.chip == 0x1F || s.selector_17_is_4) family = 'o';
  return family;
}

}  // namespace burnbox::sim
