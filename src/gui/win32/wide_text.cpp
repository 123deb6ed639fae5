#include "gui/win32/wide_text.h"

#include "base/text.h"

namespace burnbox::gui::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring widen(std::string_view utf8) {
  const std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(std::wstring_view utf16) { return utf16_to_utf8(std::u16string(utf16.begin(), utf16.end())); }

std::wstring with_crlf(std::string_view utf8) {
  const std::wstring wide = widen(utf8);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out += L'\r';
    out += wide[i];
  }
  return out;
}

}  // namespace burnbox::gui::win32
