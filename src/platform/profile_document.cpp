#include "platform/profile_document.h"

#include <cstdint>

#include "base/text.h"

namespace burnbox::platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kSpaces = " \t\r\n\v\f";
constexpr size_t npos = std::string::npos;

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view trim_view(std::string_view text) {
  size_t first = text.find_first_not_of(kSpaces);
  if (first == npos) return {};
  size_t last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

// The readable part of a line: without its line end and anything from a NUL on.
std::string_view line_content(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  size_t nul = raw.find('\0');
  return nul == npos ? raw : raw.substr(0, nul);
}

// Stored names were trimmed by classify, so just the caller's name is trimmed here.
bool names_match(std::string_view stored, std::string_view wanted) { return iequals(stored, trim_view(wanted)); }

std::string_view strip_enclosing_quotes(std::string_view value) {
  // The size test keeps a single quote character from serving as both ends. Unequal quotes, as in
  // "a', stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The length of the longest prefix of `text` that fits in `units` UTF-16 code
// units, never cutting a UTF-8 sequence.
size_t prefix_within_utf16_units(std::string_view text, size_t units) {
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the sequence length, and a four-byte sequence costs two units, a
    // surrogate pair. With 3 units, a letter, a two-byte letter and a four-byte emoji give 3
    // bytes: the emoji needs 2 units and 1 is left.
    size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t cost = bytes == 4 ? 2 : 1;
    // A sequence cut off at the end of the text advances by one byte, so the result never exceeds
    // the text's size.
    if (i + bytes > text.size()) bytes = 1;
    if (cost > units) break;
    units -= cost;
    i += bytes;
  }
  return i;
}

// The length 3 is given because the set contains a NUL, at which a plain literal would end.
bool has_line_break_or_nul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != npos; }

// A digit of any base up to 36 ('a' or 'A' is 10); 36 for any other character.
uint32_t digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
  return 36;
}

// A ']' inside the name would end it early when classify reads the header back.
bool valid_section_name(std::string_view name) {
  return !trim_view(name).empty() && !has_line_break_or_nul(name) && name.find(']') == npos;
}

// An '=' would end the key early on reading, and a leading '[', ';' or '#' would turn the line
// into a section or comment.
bool valid_key_name(std::string_view name) {
  std::string_view key = trim_view(name);
  return !key.empty() && !has_line_break_or_nul(key) && key.find('=') == npos && key.front() != '[' &&
         key.front() != ';' && key.front() != '#';
}

}  // namespace

int parse_profile_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    const std::string_view prefixes = "box";
    const uint32_t bases[] = {2, 8, 16};
    size_t prefix = prefixes.find(text[i + 1]);
    if (prefix != npos) {
      base = bases[prefix];
      i += 2;
    }
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    uint32_t digit = digit_value(text[i]);
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

ProfileDocument ProfileDocument::parse(std::string_view text) {
  ProfileDocument document;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line break stays with its line, and a last line without one runs to the end.
    // "a=1\nb=2\n" gives two lines, with no empty third.
    end = end == npos ? text.size() : end + 1;
    document.lines_.push_back(classify(std::string(text.substr(start, end - start)), start == 0));
    start = end;
  }
  return document;
}

ProfileDocument::Line ProfileDocument::classify(std::string raw, bool first_line) {
  Line line;
  line.raw = std::move(raw);
  // content is a view into line.raw, so raw has to be in its final place first and stay unchanged
  // while content is used.
  std::string_view content = line_content(line.raw);
  if (first_line && content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  content = trim_view(content);
  if (content.empty() || content.front() == ';' || content.front() == '#') return line;
  if (content.front() == '[') {
    size_t close = content.find(']');
    // Text after the ']' is ignored. Without a ']' the line is no header, so the keys below it
    // still belong to the section above.
    if (close != npos) {
      line.kind = Kind::kSection;
      line.name = std::string(trim_view(content.substr(1, close - 1)));
    }
    return line;
  }
  size_t equals = content.find('=');
  // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
  if (equals == npos) return line;
  std::string_view key = trim_view(content.substr(0, equals));
  if (key.empty()) return line;
  line.kind = Kind::kKey;
  line.name = std::string(key);
  line.value = std::string(trim_view(content.substr(equals + 1)));
  return line;
}

std::string ProfileDocument::line_end() const {
  for (const Line& line : lines_) {
    if (line.raw.ends_with('\n')) return line.raw.ends_with("\r\n") ? "\r\n" : "\n";
  }
  return "\r\n";
}

size_t ProfileDocument::find_section(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && names_match(lines_[i].name, section)) return i;
  }
  return npos;
}

size_t ProfileDocument::section_end(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::kSection) ++i;
  return i;
}

// The search starts below a header, so keys above the first section are never found.
size_t ProfileDocument::find_key(size_t header, std::string_view key) const {
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    if (lines_[i].kind == Kind::kKey && names_match(lines_[i].name, key)) return i;
  }
  return npos;
}

std::optional<std::string> ProfileDocument::raw_value(std::string_view section, std::string_view key) const {
  size_t header = find_section(section);
  if (header == npos) return std::nullopt;
  size_t line = find_key(header, key);
  if (line == npos) return std::nullopt;
  return lines_[line].value;
}

std::string ProfileDocument::get_string(std::string_view section, std::string_view key, std::string_view default_value,
                                        size_t buffer_chars) const {
  // Without this return, buffer_chars - 1 would wrap around to the largest size and lift the
  // limit.
  if (buffer_chars == 0) return {};
  std::optional<std::string> value = raw_value(section, key);
  std::string_view text;
  if (value.has_value()) {
    // text points into value, which therefore has to live until the result is built.
    text = strip_enclosing_quotes(*value);
  } else {
    text = default_value;
    // The default loses trailing spaces but keeps tabs, leading spaces and quotes, unlike a value
    // from the file.
    size_t last = text.find_last_not_of(' ');
    text = last == npos ? std::string_view() : text.substr(0, last + 1);
  }
  return std::string(text.substr(0, prefix_within_utf16_units(text, buffer_chars - 1)));
}

int ProfileDocument::get_int(std::string_view section, std::string_view key, int default_value) const {
  std::optional<std::string> value = raw_value(section, key);
  if (!value.has_value()) return default_value;
  std::string_view text = strip_enclosing_quotes(*value);
  // A value of two quotes is empty once they are removed and gives the default, while "abc" gives
  // 0.
  return text.empty() ? default_value : parse_profile_int(text);
}

std::vector<std::string> ProfileDocument::keys(std::string_view section) const {
  std::vector<std::string> keys;
  size_t header = find_section(section);
  if (header == npos) return keys;
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    // find_key returns the first line of that name, so a repeated key fails the comparison and is
    // listed once, in its first spelling.
    if (lines_[i].kind == Kind::kKey && find_key(header, lines_[i].name) == i) keys.push_back(lines_[i].name);
  }
  return keys;
}

bool ProfileDocument::has_section(std::string_view section) const { return find_section(section) != npos; }

// Comments and unknown lines share their kind with blank ones, so the raw text has to be examined.
bool ProfileDocument::is_blank(size_t index) const {
  std::string_view content = line_content(lines_[index].raw);
  if (index == 0 && content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  return trim_view(content).empty();
}

void ProfileDocument::terminate_last_line() {
  if (!lines_.empty() && !lines_.back().raw.ends_with('\n')) lines_.back().raw += line_end();
}

bool ProfileDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  // All checks come before the first edit, so a refused call leaves the document as it was.
  if (!valid_section_name(section) || !valid_key_name(key) || has_line_break_or_nul(value)) return false;
  const std::string eol = line_end();
  size_t header = find_section(section);
  // A new section goes to the end behind a blank line: "[A]\nx=1" with B, y and 2 becomes
  // "[A]\nx=1\n\n[B]\ny=2\n".
  if (header == npos) {
    terminate_last_line();
    if (!lines_.empty() && !is_blank(lines_.size() - 1)) lines_.push_back(classify(eol, false));
    lines_.push_back(classify("[" + std::string(trim_view(section)) + "]" + eol, lines_.empty()));
    lines_.push_back(classify(std::string(trim_view(key)) + "=" + std::string(value) + eol, false));
    return true;
  }
  size_t existing = find_key(header, key);
  if (existing != npos) {
    Line& line = lines_[existing];
    bool terminated = line.raw.ends_with('\n');
    std::string ending = line.raw.ends_with("\r\n") ? "\r\n" : terminated ? "\n" : "";
    // The text up to the '=' is kept and spacing after it is not: "Key = old" set to "new" becomes
    // "Key =new". The line keeps its own ending, or its lack of one.
    std::string prefix = line.raw.substr(0, line.raw.find('=') + 1);
    line = classify(prefix + std::string(value) + ending, existing == 0);
    return true;
  }
  // A new key follows the last key, or the header of a section without keys, so comments at the
  // section's end stay behind it.
  size_t after = header;
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    if (lines_[i].kind == Kind::kKey) after = i;
  }
  // The line above may be the file's last and unterminated; without a line break the new key would
  // run into it.
  if (!lines_[after].raw.ends_with('\n')) lines_[after].raw += eol;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1),
                classify(std::string(trim_view(key)) + "=" + std::string(value) + eol, false));
  return true;
}

void ProfileDocument::erase_key(std::string_view section, std::string_view key) {
  size_t header = find_section(section);
  if (header == npos) return;
  // Each removal shifts the lines below it, so the search starts again. The header lies above them
  // and its index stays valid.
  for (size_t line = find_key(header, key); line != npos; line = find_key(header, key)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
  }
}

void ProfileDocument::erase_section(std::string_view section) {
  for (size_t header = find_section(section); header != npos; header = find_section(section)) {
    size_t last = header;
    for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
      if (lines_[i].kind == Kind::kKey) last = i;
    }
    // The byte order mark is part of the first line's raw bytes and would vanish with the header.
    // It is noted here and put in front of whichever line comes first afterwards.
    bool keeps_bom = header == 0 && lines_[0].raw.starts_with(kUtf8Bom);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    if (keeps_bom) {
      // With no line left, an empty one is added to carry the mark.
      if (lines_.empty()) lines_.push_back(Line{});
      lines_[0] = classify(std::string(kUtf8Bom) + lines_[0].raw, true);
    } else if (header == 0 && !lines_.empty()) {
      // A byte order mark before the first line is the file's and is skipped,
      // so a line that moved up to the top may read differently there
      // ("[SETTING]" behind a mark in the middle of a joined file is no
      // section, but at the top it is). A blank line in front keeps it reading
      // as it did: the document agrees with its file, and the erase changes
      // nothing but the erased lines.
      Line on_top = classify(lines_[0].raw, true);
      if (on_top.kind != lines_[0].kind || on_top.name != lines_[0].name || on_top.value != lines_[0].value) {
        lines_.insert(lines_.begin(), classify(line_end(), true));
      }
    }
  }
}

std::string ProfileDocument::text() const {
  std::string text;
  for (const Line& line : lines_) text += line.raw;
  return text;
}

}  // namespace burnbox::platform
