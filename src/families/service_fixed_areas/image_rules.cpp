#include "families/service_fixed_areas/image_rules.h"

#include "families/service_fixed_areas/facts.h"

namespace burnbox::families::service_fixed_areas {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kE, .opening = std::array<uint8_t, 2>{0x89, 0x16}}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::service_fixed_areas
