#include "image/image_fits_camera.h"

#include "families/registry.h"
#include "image/image_marks.h"

namespace burnbox::image {
namespace {}  // namespace

bool image_fits_camera(ImageCode code, std::span<const uint8_t> bytes, FamilyCode family) {
  ImageView image(bytes);
  // An image of a family's own kind fits that family alone; any other fits every family.
  for (const families::FamilyHandler* handler : families::all_families()) {
    for (const families::OwnImage& own : handler->own_images) {
      if (own.code != code) continue;
      if (own.opening && !image.matches(0, {(*own.opening)[0], (*own.opening)[1]})) continue;
      return handler->facts.family == family;
    }
  }
  return true;
}

}  // namespace burnbox::image
