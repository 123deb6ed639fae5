#pragma once

#include "families/image_rules.h"

namespace burnbox::families::loader_image {

// The family's image rules, as the image layer asks them.
const FamilyImageRules& image_rules();

}  // namespace burnbox::families::loader_image
