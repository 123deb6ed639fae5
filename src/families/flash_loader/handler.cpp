#include "families/flash_loader/configuration_area.h"
#include "families/flash_loader/flash_loader.h"
#include "families/flash_loader/image_rules.h"
#include "families/flash_loader/job_step.h"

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

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kK}};

constexpr FamilyHandler kHandler{.name = "flash_loader",
                                 .facts = kFacts,
                                 .download_in_job = &download_in_job,
                                 .carry_calibration = &carry_calibration_block,
                                 .keep_serial_area = &keep_configuration_area,
                                 .read_type_number = &read_type_number,
                                 .own_images = kOwnImages};

}  // namespace

const FamilyHandler& handler() { return kHandler; }

}  // namespace burnbox::families::flash_loader
