#include "families/image_rules.h"

#include "families/dfu_stream/image_rules.h"
#include "families/dual_bank_service/image_rules.h"
#include "families/flash_loader/image_rules.h"
#include "families/header_boot_service/image_rules.h"
#include "families/loader_image/image_rules.h"
#include "families/paged_service_fixed_areas/image_rules.h"
#include "families/service_fixed_areas/image_rules.h"

namespace burnbox::families {

// One line per family with rules of its own.
std::span<const FamilyImageRules* const> all_image_rules() {
  static const FamilyImageRules* const kRules[] = {
      &paged_service_fixed_areas::image_rules(), &service_fixed_areas::image_rules(), &dfu_stream::image_rules(),
      &header_boot_service::image_rules(),       &loader_image::image_rules(),        &flash_loader::image_rules(),
      &dual_bank_service::image_rules(),
  };
  return kRules;
}

const FamilyImageRules& image_rules_for(camera::FamilyCode family) {
  static const FamilyImageRules kCommonRules{};
  for (const FamilyImageRules* rules : all_image_rules()) {
    if (rules->family == family) return *rules;
  }
  return kCommonRules;
}

}  // namespace burnbox::families
