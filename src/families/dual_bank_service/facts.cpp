#include "families/dual_bank_service/facts.h"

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

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::dual_bank_service
