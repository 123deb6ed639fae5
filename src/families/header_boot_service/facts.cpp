#include "families/header_boot_service/facts.h"

#include "families/flash_codes.h"

namespace burnbox::families::header_boot_service {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0xC, 0xE};
// Chips of high nibble 0xE are this family, but only a request for any
// family opens them.
constexpr uint8_t kOpenedNibbles[] = {0xC};

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kK,
                                     .window_route = true,
                                     .marker_before_image = true,
                                     .unprotect = camera::Unprotect::kNotSupported,
                                     .can_protect = false,
                                     .flash_code = camera::FlashCodePlace{2, kWindowFlashCodes},
                                     .helper_prefix = "Lynx_",
                                     .serial_area_entry = 122,
                                     .calibration_entry = 47,
                                     .type_number_before_header_table = true,
                                     .firmware_protection_bit = 0x04,
                                     .burn_clears_header = true,
                                     .burn_clears_burn_bits = true,
                                     .loader_image_end = camera::LoaderImageEnd::kHeaderOfLastType,
                                     .decided_by_high_nibbles = kDecidedNibbles,
                                     .opened_by_high_nibbles = kOpenedNibbles};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::header_boot_service
