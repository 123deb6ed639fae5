#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace burnbox::device::windows_backend {

// The system's wide text and the product's UTF-8.
inline std::wstring wide(std::string_view utf8) {
  std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}
inline std::string narrow(std::wstring_view text) { return utf16_to_utf8(std::u16string(text.begin(), text.end())); }

}  // namespace burnbox::device::windows_backend
