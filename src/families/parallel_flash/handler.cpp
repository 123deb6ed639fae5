#include "families/parallel_flash/job_step.h"
#include "families/parallel_flash/parallel_flash.h"

namespace burnbox::families::parallel_flash {
namespace {

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kL,
                                     .route = camera::DownloadRoute::kParallelFlash,
                                     .flash_code = std::nullopt,
                                     .own_areas = camera::CameraOwnAreas::kNone};

constexpr FamilyHandler kHandler{.name = "parallel_flash", .facts = kFacts, .download_in_job = &download_in_job};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::parallel_flash
