#include "families/service_fixed_areas/facts.h"

#include "families/flash_codes.h"

namespace burnbox::families::service_fixed_areas {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0xA};

constexpr camera::FamilyFacts kFacts{
    .family = camera::FamilyCode::kI,
    .serial_flash_switch = true,
    .flash_code = camera::FlashCodePlace{0x6010, kShiftedFlashCodes},
    .loader_boot_marker = 0xF9,
    .loader_mark_offset = 0x678A,
    .helper_prefix = "Ibex_",
    .serial_area_address = 0xE000,
    .type_number_sector = 0x4000,
    .rework_keeps_fixed_area = true,
    .loader_image_end = camera::LoaderImageEnd::kFixedHeader,
    .own_areas = camera::CameraOwnAreas::kFixed,
    .fixed_own_areas = {{{.begin = 0x5000, .end = 0x6000}, {.begin = 0x6010, .end = 0x6011}}},
    .decided_by_high_nibbles = kDecidedNibbles,
    .opened_by_high_nibbles = kDecidedNibbles};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::service_fixed_areas
