#include <cctype>
#include <charconv>
#include <string_view>

#include "single/window_query_server.h"

namespace burnbox::single {

std::optional<int> parse_message_number(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  if (hex) t.remove_prefix(2);
  // Digits only: no sign, no space, no byte that ends the text early.
  if (t.empty() || t.size() > 8 || std::isxdigit(static_cast<unsigned char>(t.front())) == 0) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != t.data() + t.size() || value < 0 || value > 0xFFFF) return std::nullopt;
  return value;
}

}  // namespace burnbox::single
