#include "families/flash_codes.h"
#include "families/paged_service_fixed_areas/paged_service_fixed_areas.h"
#include "families/plain_download.h"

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

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kD}};

constexpr FamilyHandler kHandler{.name = "paged_service_fixed_areas",
                                 .facts = kFacts,
                                 .download_in_job = &announced_plain_download,
                                 .own_images = kOwnImages};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::paged_service_fixed_areas
