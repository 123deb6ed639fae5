#include "families/paged_service_fixed_areas/facts.h"

#include "families/flash_codes.h"

namespace burnbox::families::paged_service_fixed_areas {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0x8};

constexpr camera::FamilyFacts kFacts{
    .family = camera::FamilyCode::kH,
    .page_mode = true,
    .flash_code = camera::FlashCodePlace{0x501F, kLegacyFlashCodes},
    .loader_mark_offset = 0xB70A,
    .helper_prefix = "Okapi_",
    .serial_area_address = 0xE000,
    .type_number_sector = 0x3000,
    .rework_keeps_fixed_area = true,
    .loader_image_end = camera::LoaderImageEnd::kValidByte,
    .own_areas = camera::CameraOwnAreas::kFixed,
    .fixed_own_areas = {{{.begin = 0x4000, .end = 0x5000}, {.begin = 0x501F, .end = 0x5020}}},
    .decided_by_high_nibbles = kDecidedNibbles,
    .opened_by_high_nibbles = kDecidedNibbles};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::paged_service_fixed_areas
