#include "image/image_fits_camera.h"

#include "families/image_rules.h"
#include "image/image_marks.h"

namespace burnbox::image {
namespace {}  // namespace

bool image_fits_camera(ImageCode code, std::span<const uint8_t> bytes, FamilyCode family) {
  ImageView image(bytes);
  // An image of a family's own kind fits that family alone; any other fits every family.
  for (const families::FamilyImageRules* rules : families::all_image_rules()) {
    for (const families::OwnImage& own : rules->own_images) {
      if (own.code != code) continue;
      if (own.opening && !image.matches(0, {(*own.opening)[0], (*own.opening)[1]})) continue;
      return rules->family == family;
    }
  }
  return true;
}

}  // namespace burnbox::image
