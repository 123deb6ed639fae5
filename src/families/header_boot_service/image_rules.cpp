#include "families/header_boot_service/image_rules.h"

#include "families/header_boot_service/facts.h"

namespace burnbox::families::header_boot_service {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kG}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::header_boot_service
