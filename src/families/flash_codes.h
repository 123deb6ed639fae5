#pragma once

#include <array>
#include <cstdint>

// The flash code bytes for command classes 0 to 6 and the custom class, as
// the families' firmware reads them; several families share one set.
namespace burnbox::families {

inline constexpr std::array<uint8_t, 8> kLegacyFlashCodes = {0, 1, 4, 5, 6, 3, 7, 0};
inline constexpr std::array<uint8_t, 8> kShiftedFlashCodes = {1, 2, 5, 6, 7, 4, 8, 1};
inline constexpr std::array<uint8_t, 8> kWindowFlashCodes = {4, 1, 2, 9, 10, 8, 5, 0x46};

}  // namespace burnbox::families
