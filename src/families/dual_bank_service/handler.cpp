#include "families/dual_bank_service/dual_bank_service.h"
#include "families/plain_download.h"

namespace burnbox::families::dual_bank_service {
namespace {

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kO,
                                     .service_needs_programming_interface = true,
                                     .restarts_twice = true,
                                     .marker_before_image = true,
                                     .unprotect = camera::Unprotect::kNotSupported,
                                     .can_protect = false,
                                     .flash_code = std::nullopt,
                                     .may_have_two_banks = true,
                                     .decided_by_signature = true};

// This family's download is not announced in the burn log.
constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kL}, {.code = image::ImageCode::kM}};

constexpr FamilyHandler kHandler{
    .name = "dual_bank_service", .facts = kFacts, .download_in_job = &plain_download, .own_images = kOwnImages};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::dual_bank_service
