#include "families/loader_image/facts.h"

#include "families/flash_codes.h"

namespace burnbox::families::loader_image {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0xD};

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kM,
                                     .window_route = true,
                                     .marker_before_image = true,
                                     .serial_flash_switch = true,
                                     .unprotect = camera::Unprotect::kNotSupported,
                                     .can_protect = false,
                                     .flash_code = camera::FlashCodePlace{2, kWindowFlashCodes},
                                     .helper_prefix = "Kiwi_",
                                     .serial_area_entry = 156,
                                     .burn_clears_burn_bits = true,
                                     .parallel_flash_by_loader_image = true,
                                     .start_up_may_need_boot_bit = true,
                                     .decided_by_high_nibbles = kDecidedNibbles,
                                     .opened_by_high_nibbles = kDecidedNibbles};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::loader_image
