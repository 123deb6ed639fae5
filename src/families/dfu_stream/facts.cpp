#include "families/dfu_stream/facts.h"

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

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::dfu_stream
