#include "image/image_fits_camera.h"

#include "image/image_marks.h"

namespace burnbox::flash {
namespace {

struct FitRule {
  ImageCode code;
  // The two first image bytes the rule needs, or none.
  bool needs_opening;
  uint8_t opening[2];
  const char* families;
};

constexpr FitRule kFitRules[] = {
    {.code = 'l', .needs_opening = false, .opening = {}, .families = "o"},
    {.code = 'm', .needs_opening = false, .opening = {}, .families = "o"},
    {.code = 'd', .needs_opening = false, .opening = {}, .families = "h"},
    {.code = 'g', .needs_opening = false, .opening = {}, .families = "k"},
    {.code = 'e', .needs_opening = true, .opening = {0x89, 0x16}, .families = "i"},
    {.code = 'h', .needs_opening = true, .opening = {0x89, 0x16}, .families = "j"},
    {.code = 'i', .needs_opening = true, .opening = {0xF9, 0xFF}, .families = "m"},
    {.code = 'k', .needs_opening = false, .opening = {}, .families = "n"},
};

}  // namespace

bool image_fits_camera(ImageCode code, std::span<const uint8_t> bytes, FamilyCode family) {
  ImageView image(bytes);
  for (const FitRule& rule : kFitRules) {
    if (rule.code != code) continue;
    if (rule.needs_opening && !image.matches(0, {rule.opening[0], rule.opening[1]})) continue;
    for (const char* f = rule.families; *f != '\0'; ++f) {
      if (*f == family) return true;
    }
    return false;
  }
  return true;
}

}  // namespace burnbox::flash
