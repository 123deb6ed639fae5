#include "families/paged_service_fixed_areas/image_rules.h"

#include "families/paged_service_fixed_areas/facts.h"

namespace burnbox::families::paged_service_fixed_areas {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kD}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::paged_service_fixed_areas
