#pragma once

#include "finding.h"

namespace burnbox::fuzz {

// The image format on hostile images: classification, field location, string
// slots inside the image, and a string area rebuild that keeps the image's
// length. Byte 0 picks a starting image (the raw input, or a well-formed image
// of one code that the rest then patches), byte 1 the options; the rest is the
// raw image or (offset, value) patches of three bytes each.
Finding check_image(Input input);

}  // namespace burnbox::fuzz
