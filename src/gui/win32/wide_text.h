#pragma once

#include <string>
#include <string_view>

// The Windows API's UTF-16 text and the product's UTF-8.
namespace burnbox::gui::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// Lines end in "\r\n", as edit controls and message boxes break them.
std::wstring with_crlf(std::string_view utf8);

}  // namespace burnbox::gui::win32
