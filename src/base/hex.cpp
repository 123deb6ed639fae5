/*
 * Reads hexadecimal text by two rules: one accumulates digits from the left, the other adds them
 * by position.
 */
#include "base/hex.h"

namespace burnbox {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// "0x1G2" gives 1. Beyond eight digits the leading ones are shifted out.
uint32_t settings_hex(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  uint32_t value = 0;
  for (char c : text) {
    int digit = hex_digit(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

uint32_t parse_hex(std::string_view text) {
  if (text.size() > 20) return kParseHexTooLong;
  uint64_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Counted from the right, so "1 2" gives 0x102: the space keeps its place.
    size_t position = text.size() - 1 - i;
    char c = text[i];
    if (c == ' ' || c == '\0') continue;
    int digit = hex_digit(c);
    if (digit < 0) return kParseHexBadDigit;
    // Positions past 7 shift out of 32 bits, as the 32-bit arithmetic does.
    if (position < 16) value += static_cast<uint64_t>(digit) << (4 * position);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace burnbox
