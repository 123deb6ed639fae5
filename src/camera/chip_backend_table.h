#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace burnbox::camera {

// One controller product and the chip identity byte (register 0x20FF) that a
// chip of that name reports. A name may appear with more than one identity.
struct ChipBackend {
  std::string_view name;  // prefix, model number, revision letters, '-', package code
  uint8_t chip_identity;
};

// The known controllers: the unnamed chip first, then the products, three
// development entries and the end marker.
std::span<const ChipBackend> chip_backend_table();

// Whether some row has `backend_name` (compared without regard to case) with
// `chip_identity`. Device sets name their controller this way.
bool backend_matches_chip(uint8_t chip_identity, std::string_view backend_name);

}  // namespace burnbox::camera
