#include "families/dual_bank_service/image_rules.h"

#include "families/dual_bank_service/facts.h"

namespace burnbox::families::dual_bank_service {
namespace {

constexpr OwnImage kOwnImages[] = {{.code = image::ImageCode::kL}, {.code = image::ImageCode::kM}};

}  // namespace

const FamilyImageRules& image_rules() {
  static const FamilyImageRules kRules{.family = facts().family, .own_images = kOwnImages};
  return kRules;
}

}  // namespace burnbox::families::dual_bank_service
