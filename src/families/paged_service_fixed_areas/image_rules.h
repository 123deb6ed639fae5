#pragma once

#include "families/image_rules.h"

namespace burnbox::families::paged_service_fixed_areas {

// The family's image rules, as the image layer asks them.
const FamilyImageRules& image_rules();

}  // namespace burnbox::families::paged_service_fixed_areas
