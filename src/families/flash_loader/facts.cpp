#include "families/flash_loader/facts.h"

namespace burnbox::families::flash_loader {
namespace {

constexpr uint8_t kOpenedNibbles[] = {0x0};
constexpr uint8_t kOddIdentities[] = {0x0F};

constexpr camera::FamilyFacts kFacts{.family = camera::FamilyCode::kN,
                                     .route = camera::DownloadRoute::kFlashLoader,
                                     .carries_camera_areas = false,
                                     .marker_before_image = true,
                                     .unprotect = camera::Unprotect::kAuxEngine,
                                     .can_protect = false,
                                     .flash_code = std::nullopt,
                                     .helper_prefix = "Gecko_",
                                     .firmware_protection_bit = 0x08,
                                     .rewrites_image_strings = false,
                                     .opened_by_high_nibbles = kOpenedNibbles,
                                     .takes_unclaimed_even_identities = true,
                                     .unclaimed_odd_identities = kOddIdentities};

}  // namespace

const camera::FamilyFacts& facts() { return kFacts; }

}  // namespace burnbox::families::flash_loader
