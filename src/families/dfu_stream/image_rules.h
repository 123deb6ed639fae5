#pragma once

#include "families/image_rules.h"

namespace burnbox::families::dfu_stream {

// The family's image rules, as the image layer asks them.
const FamilyImageRules& image_rules();

}  // namespace burnbox::families::dfu_stream
