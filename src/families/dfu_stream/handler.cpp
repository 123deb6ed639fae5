#include "families/dfu_stream/dfu_stream.h"
#include "families/dfu_stream/job_step.h"
#include "families/flash_codes.h"

namespace burnbox::families::dfu_stream {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0xB};

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kJ,
                                     .route = camera::DownloadRoute::kDfuStream,
                                     .window_route = true,
                                     .marker_before_image = true,
                                     .unprotect = camera::Unprotect::kNotSupported,
                                     .can_protect = false,
                                     .flash_code = camera::FlashCodePlace{2, kWindowFlashCodes},
                                     .helper_prefix = "Puma_",
                                     .serial_area_entry = 116,
                                     .calibration_entry = 44,
                                     .window_count_byte = true,
                                     .type_number_before_header_table = true,
                                     .loader_image_end = camera::LoaderImageEnd::kCompleteSelector,
                                     .decided_by_high_nibbles = kDecidedNibbles,
                                     .opened_by_high_nibbles = kDecidedNibbles};

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kH, .opening = std::array<uint8_t, 2>{0x89, 0x16}}};

constexpr FamilyHandler kHandler{
    .name = "dfu_stream", .facts = kFacts, .download_in_job = &download_in_job, .own_images = kOwnImages};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::dfu_stream
