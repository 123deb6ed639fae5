#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/printf_format.h"

// Text inside the product is UTF-8. The camera's string descriptors are
// UTF-16LE, and the "system code page" of the device records is ISO-8859-1.
namespace burnbox {

std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
bool icontains(std::string_view haystack, std::string_view needle);
std::string replace_all(std::string text, char from, char to);
std::string trim(std::string_view text);

// UTF-8 to ISO-8859-1 bytes; nullopt names the first character outside it
// through `bad` so the caller can refuse with a message naming it.
std::optional<std::string> utf8_to_latin1(std::string_view utf8, std::string* bad = nullptr);
std::string latin1_to_utf8(std::string_view latin1);

// UTF-16LE code units, as USB string descriptors carry them.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
std::vector<uint8_t> utf16le_bytes(std::u16string_view utf16);
std::u16string utf16_from_le_bytes(const uint8_t* data, size_t bytes);

std::string format(const char* fmt, ...) BURNBOX_PRINTF_FORMAT(1, 2);

}  // namespace burnbox
