#pragma once

#include "families/image_rules.h"

namespace burnbox::families::header_boot_service {

// The family's image rules, as the image layer asks them.
const FamilyImageRules& image_rules();

}  // namespace burnbox::families::header_boot_service
