#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/test_images.h"

namespace burnbox::flash::testing {

using sim::testing::Ids;

// Strings every family image below carries where its layout has string slots.
inline const std::array<std::string, 3> kImageStrings = {"Burnbox Maker", "Line Camera", "SN-000123"};

// A firmware image in the layout a family's controller boots, `size` bytes,
// with a different pattern in every block.
std::vector<uint8_t> family_image(char family, Ids ids, size_t size = 0x10000);

// Whether the family's image layout carries the three strings.
bool family_image_has_strings(char family);

}  // namespace burnbox::flash::testing
