#include "families/loader_image/image_rules.h"

#include "families/loader_image/facts.h"

namespace burnbox::families::loader_image {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kI, .opening = std::array<uint8_t, 2>{0xF9, 0xFF}}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::loader_image
