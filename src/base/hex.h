#pragma once

#include <cstdint>
#include <string_view>

// The two hexadecimal readers of the product. They differ on purpose: the
// settings file's rule reads a prefix and stops at the first non-digit, the
// definition-file rule weighs every character by its position from the right
// end and flags bad text with out-of-range values.
namespace burnbox {

// Settings file rule: skip a leading "0x"/"0X", take hexadecimal digits (either
// case) up to the first other character; no digit gives 0. 32-bit result.
uint32_t settings_hex(std::string_view text);

// Custom flash definition rule: text longer than 20 characters gives 0x10000;
// each character is a digit at its position counted from the right end; a
// space or NUL adds nothing but takes its position; any other character makes
// the result 0x10001.
uint32_t parse_hex(std::string_view text);

constexpr uint32_t kParseHexTooLong = 0x10000;
constexpr uint32_t kParseHexBadDigit = 0x10001;

}  // namespace burnbox
