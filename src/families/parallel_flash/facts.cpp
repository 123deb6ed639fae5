#include "families/parallel_flash/facts.h"

namespace burnbox::families::parallel_flash {
namespace {

constexpr uint8_t kDecidedNibbles[] = {0xA};

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kL,
                                     .route = camera::DownloadRoute::kParallelFlash,
                                     .flash_code = std::nullopt,
                                     .own_areas = camera::CameraOwnAreas::kNone,
                                     .decided_by_high_nibbles = kDecidedNibbles,
                                     .opened_by_high_nibbles = kDecidedNibbles,
                                     .decided_by_boot_request_mark = true};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::parallel_flash
