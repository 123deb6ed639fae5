/*
 * Holds the constant table of what differs between chip families and the lookup that serves it. A
 * row names just the facts that depart from the member defaults of FamilyFacts, so changing a
 * default there changes each row that is silent about it. Callers get a reference into static
 * data, which stays valid for the whole run.
 */
#include "camera/family_facts.h"

namespace burnbox::camera {
namespace {

// The fixed flash address of the serial-number area of families 'h' and 'i'.
constexpr uint32_t kOkapiSerialArea = 0xE000;

// Indexed by command class, with the custom class at index 7. The codes do not follow the class
// order: class 2 gives 4, class 5 gives 3, and the custom class shares 0 with class 0.
constexpr std::array<uint8_t, 8> kCodesLegacy = {0, 1, 4, 5, 6, 3, 7, 0};
// Each code is the legacy one plus 1, so class 2 gives 5 instead of 4.
constexpr std::array<uint8_t, 8> kCodesShifted = {1, 2, 5, 6, 7, 4, 8, 1};
constexpr std::array<uint8_t, 8> kCodesWindow = {4, 1, 2, 9, 10, 8, 5, 0x46};

// Designated initializers must keep the declaration order of FamilyFacts, or the table does not
// compile. As an example of an omitted fact, family 'm' names no calibration entry and so uses 61,
// while 'j' sets 44.
constexpr FamilyFacts kFamilies[] = {
    {.family = FamilyCode::kF,
     .page_mode = true,
     .flash_code = FlashCodePlace{0xC006, kCodesLegacy},
     .loader_mark_offset = 0x8008},
    {.family = FamilyCode::kG,
     .page_mode = true,
     .flash_code = FlashCodePlace{0xC006, kCodesLegacy},
     .loader_mark_offset = 0x8008},
    {.family = FamilyCode::kH,
     .page_mode = true,
     .flash_code = FlashCodePlace{0x501F, kCodesLegacy},
     .loader_mark_offset = 0xB70A,
     .helper_prefix = "Okapi_",
     .serial_area_address = kOkapiSerialArea},
    {.family = FamilyCode::kI,
     .serial_flash_switch = true,
     .flash_code = FlashCodePlace{0x6010, kCodesShifted},
     .loader_boot_marker = 0xF9,
     .loader_mark_offset = 0x678A,
     .helper_prefix = "Ibex_",
     .serial_area_address = kOkapiSerialArea},
    {.family = FamilyCode::kJ,
     .route = DownloadRoute::kDfuStream,
     .window_route = true,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow},
     .helper_prefix = "Puma_",
     .serial_area_entry = 116,
     .calibration_entry = 44,
     .window_count_byte = true,
     .type_number_before_header_table = true},
    {.family = FamilyCode::kK,
     .window_route = true,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow},
     .helper_prefix = "Lynx_",
     .serial_area_entry = 122,
     .calibration_entry = 47,
     .type_number_before_header_table = true},
    {.family = FamilyCode::kL, .route = DownloadRoute::kParallelFlash, .flash_code = std::nullopt},
    {.family = FamilyCode::kM,
     .window_route = true,
     .marker_before_image = true,
     .serial_flash_switch = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow},
     .helper_prefix = "Kiwi_",
     .serial_area_entry = 156},
    {.family = FamilyCode::kN,
     .route = DownloadRoute::kFlashLoader,
     .carries_camera_areas = false,
     .marker_before_image = true,
     .unprotect = Unprotect::kAuxEngine,
     .can_protect = false,
     .flash_code = std::nullopt,
     .helper_prefix = "Gecko_"},
    {.family = FamilyCode::kO,
     .service_needs_programming_interface = true,
     .restarts_twice = true,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = std::nullopt},
};

constexpr FamilyFacts kDefaults{};

}  // namespace

// Returns the first row with this family, so a second row for the same family would have no
// effect. For kAny the result's own family field reads kUndecided, since the defaults are shared.
const FamilyFacts& facts_of(FamilyCode family) {
  for (const FamilyFacts& facts : kFamilies) {
    if (facts.family == family) return facts;
  }
  return kDefaults;
}

}  // namespace burnbox::camera
