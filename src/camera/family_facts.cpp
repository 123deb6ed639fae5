#include "camera/family_facts.h"

namespace burnbox::camera {
namespace {

constexpr std::array<uint8_t, 8> kCodesLegacy = {0, 1, 4, 5, 6, 3, 7, 0};
constexpr std::array<uint8_t, 8> kCodesShifted = {1, 2, 5, 6, 7, 4, 8, 1};
constexpr std::array<uint8_t, 8> kCodesWindow = {4, 1, 2, 9, 10, 8, 5, 0x46};

constexpr FamilyFacts kFamilies[] = {
    {.family = FamilyCode::kF, .page_mode = true, .flash_code = FlashCodePlace{0xC006, kCodesLegacy}},
    {.family = FamilyCode::kG, .page_mode = true, .flash_code = FlashCodePlace{0xC006, kCodesLegacy}},
    {.family = FamilyCode::kH, .page_mode = true, .flash_code = FlashCodePlace{0x501F, kCodesLegacy}},
    {.family = FamilyCode::kI, .serial_flash_switch = true, .flash_code = FlashCodePlace{0x6010, kCodesShifted}},
    {.family = FamilyCode::kJ,
     .window_route = true,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow}},
    {.family = FamilyCode::kK,
     .window_route = true,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow}},
    {.family = FamilyCode::kL, .flash_code = std::nullopt},
    {.family = FamilyCode::kM,
     .window_route = true,
     .marker_before_image = true,
     .serial_flash_switch = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = FlashCodePlace{2, kCodesWindow}},
    {.family = FamilyCode::kN,
     .marker_before_image = true,
     .unprotect = Unprotect::kAuxEngine,
     .can_protect = false,
     .flash_code = std::nullopt},
    {.family = FamilyCode::kO,
     .marker_before_image = true,
     .unprotect = Unprotect::kNotSupported,
     .can_protect = false,
     .flash_code = std::nullopt},
};

constexpr FamilyFacts kDefaults{};

}  // namespace

const FamilyFacts& facts_of(FamilyCode family) {
  for (const FamilyFacts& facts : kFamilies) {
    if (facts.family == family) return facts;
  }
  return kDefaults;
}

}  // namespace burnbox::camera
