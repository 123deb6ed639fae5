#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "flash/flash_type.h"

namespace burnbox::flash {

// The flash type that the settings file's SFType value forces: its low nibble
// names the vendor, its high nibble the size. nullopt means "detect" (0, and
// low nibbles 8 to 15). A forced type does not fill the ID cache.
std::optional<FlashType> forced_flash_type(uint8_t sf_type);

// SFType as the settings file holds it: hexadecimal text with an optional
// "0x", read up to the first non-digit, kept to its low byte.
uint8_t sf_type_from_text(std::string_view text);

}  // namespace burnbox::flash
