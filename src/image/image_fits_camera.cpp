/*
 * Decides whether an image may go into a camera family by looking its code up in a table. The
 * first rule whose code and, where needed, opening bytes match gives the answer; without such a
 * rule the image fits every family.
 */
#include "image/image_fits_camera.h"

#include "image/image_marks.h"

namespace burnbox::flash {
namespace {

struct FitRule {
  ImageCode code;
  // The two first image bytes the rule needs, or none.
  bool needs_opening;
  // Not read when needs_opening is false.
  uint8_t opening[2];
  FamilyCode family;
};

constexpr FitRule kFitRules[] = {
    {.code = flash::ImageCode::kL, .needs_opening = false, .opening = {}, .family = camera::FamilyCode::kO},
    {.code = flash::ImageCode::kM, .needs_opening = false, .opening = {}, .family = camera::FamilyCode::kO},
    {.code = flash::ImageCode::kD, .needs_opening = false, .opening = {}, .family = camera::FamilyCode::kH},
    {.code = flash::ImageCode::kG, .needs_opening = false, .opening = {}, .family = camera::FamilyCode::kK},
    {.code = flash::ImageCode::kE, .needs_opening = true, .opening = {0x89, 0x16}, .family = camera::FamilyCode::kI},
    {.code = flash::ImageCode::kH, .needs_opening = true, .opening = {0x89, 0x16}, .family = camera::FamilyCode::kJ},
    {.code = flash::ImageCode::kI, .needs_opening = true, .opening = {0xF9, 0xFF}, .family = camera::FamilyCode::kM},
    {.code = flash::ImageCode::kK, .needs_opening = false, .opening = {}, .family = camera::FamilyCode::kN},
};

}  // namespace

bool image_fits_camera(ImageCode code, std::span<const uint8_t> bytes, FamilyCode family) {
  ImageView image(bytes);
  for (const FitRule& rule : kFitRules) {
    if (rule.code != code) continue;
    // An 'e' image that does not start 0x89 0x16 skips its rule and reaches the final `return
    // true`, while one that does fits only family kI.
    if (rule.needs_opening && !image.matches(0, {rule.opening[0], rule.opening[1]})) continue;
    return rule.family == family;
  }
  return true;
}

}  // namespace burnbox::flash
