#include "definitions/definition_text.h"

namespace burnbox::definitions {
namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they are refused.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_text_line(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    auto lead = static_cast<unsigned char>(line[i]);
    if ((lead < 0x20 && lead != '\t') || lead == 0x7F) return false;
    size_t length = sequence_length(lead);
    // A sequence cut off by the line's end fails before its missing bytes are read.
    if (length == 0 || i + length > line.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string definition_text(std::string_view decrypted) {
  // Without a NUL, find gives npos and substr keeps everything.
  decrypted = decrypted.substr(0, decrypted.find('\0'));
  std::string text;
  while (!decrypted.empty()) {
    size_t end = decrypted.find('\n');
    std::string_view line = decrypted.substr(0, end);
    decrypted.remove_prefix(end == std::string_view::npos ? decrypted.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_text_line(line)) continue;
    text.append(line);
    text.push_back('\n');
  }
  return text;
}

}  // namespace burnbox::definitions
