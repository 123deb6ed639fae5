#include "families/flash_loader/flash_loader.h"
#include "families/flash_loader/job_step.h"

namespace burnbox::families::flash_loader {
namespace {

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kN,
                                     .route = camera::DownloadRoute::kFlashLoader,
                                     .carries_camera_areas = false,
                                     .marker_before_image = true,
                                     .unprotect = camera::Unprotect::kAuxEngine,
                                     .can_protect = false,
                                     .flash_code = std::nullopt,
                                     .helper_prefix = "Gecko_"};

constexpr FamilyHandler kHandler{.facts = kFacts, .download_in_job = &download_in_job};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::flash_loader
