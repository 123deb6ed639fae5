#include "flash/sf_type_override.h"

#include "base/hex.h"

namespace burnbox::flash {
namespace {

// Lies outside the 0 to 15 a nibble can hold, so it cannot equal a real size.
constexpr int kAnySize = -1;

struct ForcedType {
  uint8_t vendor;  // low nibble
  int size;        // high nibble, or kAnySize
  FlashType type;
};

// First match wins: the sized rows of a vendor come before its catch-all.
constexpr ForcedType kForcedTypes[] = {
    {.vendor = 1, .size = 0, .type = FlashType{121}},        {.vendor = 1, .size = 2, .type = FlashType{133}},
    {.vendor = 1, .size = 3, .type = FlashType{145}},        {.vendor = 1, .size = 4, .type = FlashType{149}},
    {.vendor = 1, .size = 5, .type = FlashType{151}},        {.vendor = 1, .size = kAnySize, .type = FlashType{127}},
    {.vendor = 2, .size = 0, .type = FlashType{166}},        {.vendor = 2, .size = kAnySize, .type = FlashType{167}},
    {.vendor = 3, .size = kAnySize, .type = FlashType{170}}, {.vendor = 4, .size = kAnySize, .type = FlashType{171}},
    {.vendor = 5, .size = kAnySize, .type = FlashType{174}}, {.vendor = 6, .size = 0, .type = FlashType{175}},
    {.vendor = 6, .size = 2, .type = FlashType{178}},        {.vendor = 6, .size = 3, .type = FlashType{176}},
    {.vendor = 6, .size = kAnySize, .type = FlashType{177}}, {.vendor = 7, .size = kAnySize, .type = FlashType{179}},
};

}  // namespace

std::optional<FlashType> forced_flash_type(uint8_t sf_type) {
  int vendor = sf_type & 0x0F;
  int size = sf_type >> 4;
  for (const ForcedType& row : kForcedTypes) {
    if (row.vendor == vendor && (row.size == kAnySize || row.size == size)) return row.type;
  }
  return std::nullopt;
}

uint8_t sf_type_from_text(std::string_view text) { return static_cast<uint8_t>(settings_hex(text)); }

}  // namespace burnbox::flash
