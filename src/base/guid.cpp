/*
 * Converts GUID text to the 16 wire bytes and back. Parsing checks the shape, reads five
 * hexadecimal fields and stores the first three little-endian and the rest in text order;
 * to_string reverses this.
 */
#include "base/guid.h"

#include <cstdio>
#include <stdexcept>

#include "base/byte_order.h"

namespace burnbox {
namespace {

// Reads digits of either case; an empty field or any other character gives nothing. Sixteen digits
// fit, and parse passes at most twelve.
std::optional<uint64_t> hex_field(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  return value;
}

}  // namespace

std::optional<Guid> Guid::parse(std::string_view text) {
  // Braces are removed only as a pair, so a text with just one fails the length check.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  auto d1 = hex_field(text.substr(0, 8));
  auto d2 = hex_field(text.substr(9, 4));
  auto d3 = hex_field(text.substr(14, 4));
  auto d4a = hex_field(text.substr(19, 4));
  auto d4b = hex_field(text.substr(24, 12));
  if (!d1 || !d2 || !d3 || !d4a || !d4b) return std::nullopt;
  Guid g;
  // "00112233-4455-6677-8899-AABBCCDDEEFF" becomes 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE
  // FF.
  put_le32(&g.bytes[0], static_cast<uint32_t>(*d1));
  put_le16(&g.bytes[4], static_cast<uint16_t>(*d2));
  put_le16(&g.bytes[6], static_cast<uint16_t>(*d3));
  put_be16(&g.bytes[8], static_cast<uint16_t>(*d4a));
  for (int i = 0; i < 6; ++i) g.bytes[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(*d4b >> (8 * (5 - i)));
  return g;
}

// Throws on malformed text, where parse returns nothing.
Guid Guid::from_string(std::string_view text) {
  auto g = parse(text);
  if (!g) throw std::invalid_argument("malformed GUID constant");
  return *g;
}

std::string Guid::to_string() const {
  // Needs 39 bytes: 38 characters and the terminating NUL.
  char out[40];
  std::snprintf(out, sizeof out, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", get_le32(&bytes[0]),
                get_le16(&bytes[4]), get_le16(&bytes[6]), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                bytes[13], bytes[14], bytes[15]);
  return out;
}

}  // namespace burnbox
