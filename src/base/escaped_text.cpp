#include "base/escaped_text.h"

#include "base/text.h"

namespace burnbox {

std::string escape_unprintable(std::string_view text, std::string_view also) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || also.find(static_cast<char>(c)) != std::string_view::npos) {
      out += format("\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace burnbox
