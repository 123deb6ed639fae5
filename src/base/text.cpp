/*
 * Converts text between UTF-8, ISO-8859-1 and UTF-16, and offers ASCII case, trim and printf-style
 * helpers. Conversions from UTF-8 walk the input with next_code_point, which moves the index on by
 * at least one byte per call, so their loops end on malformed input too. Conversions to UTF-8 go
 * through append_utf8.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace burnbox {

// Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive.
std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

bool icontains(std::string_view haystack, std::string_view needle) {
  return to_lower_ascii(haystack).find(to_lower_ascii(needle)) != std::string::npos;
}

std::string replace_all(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string trim(std::string_view text) {
  const char* spaces = " \t\r\n";
  size_t first = text.find_first_not_of(spaces);
  // Without this return, substr would throw for text that is empty or all spaces.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(spaces);
  return std::string(text.substr(first, last - first + 1));
}

namespace {

// Decodes one UTF-8 sequence; malformed bytes decode as U+FFFD one byte at a time.
char32_t next_code_point(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  // A one-byte character always passes the bound; a longer one whose last byte would lie past the
  // end counts as malformed.
  if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return extra == 0 ? lead : 0xFFFD;
  }
  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three extra bytes. C3 A9
  // gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cont = byte(i + static_cast<size_t>(k));
    if ((cont & 0xC0) != 0x80) {
      // Skips only the lead, so the byte that broke the sequence is read again as a possible lead.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::string> utf8_to_latin1(std::string_view utf8, std::string* bad) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    char32_t cp = next_code_point(utf8, i);
    // Malformed input is refused here too, since it decodes as U+FFFD.
    if (cp > 0xFF) {
      if (bad != nullptr) *bad = std::string(utf8.substr(start, i - start));
      return std::nullopt;
    }
    out += static_cast<char>(cp);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  // The unsigned cast keeps bytes from 0x80 up from being sign-extended where char is signed.
  for (char c : latin1) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = next_code_point(utf8, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half is already used up by the pair.
      ++i;
    }
    append_utf8(out, cp);
  }
  return out;
}

std::vector<uint8_t> utf16le_bytes(std::u16string_view utf16) {
  std::vector<uint8_t> out;
  out.reserve(utf16.size() * 2);
  for (char16_t unit : utf16) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

std::u16string utf16_from_le_bytes(const uint8_t* data, size_t bytes) {
  std::u16string out;
  // An odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes; i += 2) out += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // Measuring uses up its argument list, so the second pass needs one of its own.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // Room for the terminator that vsnprintf writes, cut off again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace burnbox
