#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of one profile (INI) file, read and edited line by line so that a
// change touches only the lines it must: every other byte (comments, unknown
// lines, spacing, "\r\n" or "\n" line ends, a UTF-8 byte order mark) comes back
// out of text() exactly as it went in.
//
// Reading follows the rules the product's settings files were written for:
// section and key names match without regard to ASCII case and surrounding
// white space; only the first section of a name counts, and in it the first
// key of a name; lines starting with ';' or '#' are comments; a NUL byte ends
// the readable part of its line (encrypted definitions are padded with them).
namespace burnbox::platform {

class ProfileDocument {
 public:
  ProfileDocument() = default;
  static ProfileDocument parse(std::string_view text);

  // The value as written in the file, white space around it removed; nullopt
  // when the section or key is missing.
  std::optional<std::string> raw_value(std::string_view section, std::string_view key) const;

  // GetPrivateProfileStringW into a buffer of `buffer_chars` characters: the
  // value with one pair of enclosing quotes ("" or '') removed, or the default
  // without its trailing spaces; at most buffer_chars - 1 characters.
  std::string get_string(std::string_view section, std::string_view key, std::string_view default_value,
                         size_t buffer_chars) const;

  // GetPrivateProfileIntW: see parse_profile_int; a missing or empty value
  // gives `default_value`.
  int get_int(std::string_view section, std::string_view key, int default_value) const;

  // The distinct keys of the section in file order.
  std::vector<std::string> keys(std::string_view section) const;
  bool has_section(std::string_view section) const;

  // Sets the key, adding it after the section's last key, or adding the
  // section at the end. Added lines end as the document's first line does,
  // in "\r\n" when no line has an end yet. An existing key keeps its spelling and the text up to
  // its '='. Returns false, changing nothing, for a name or value that a
  // profile line cannot hold (a line break or NUL anywhere, ']' in a section
  // name, '=' in a key or a key starting like a comment or section).
  bool set(std::string_view section, std::string_view key, std::string_view value);

  // Removes every line of the key in the section.
  void erase_key(std::string_view section, std::string_view key);

  // Removes every section of the name: its header and its lines up to its last
  // key. Comments and blank lines after the last key usually introduce the next
  // section, so they stay.
  void erase_section(std::string_view section);

  std::string text() const;

 private:
  enum class Kind { kOther, kSection, kKey };
  struct Line {
    std::string raw;  // the bytes of the line with its line end
    Kind kind = Kind::kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
  };

  static Line classify(std::string raw, bool first_line);
  std::string line_end() const;
  // Index of the first header of `section`, or npos.
  size_t find_section(std::string_view section) const;
  // One past the last line belonging to the section whose header is at `header`.
  size_t section_end(size_t header) const;
  size_t find_key(size_t header, std::string_view key) const;
  bool is_blank(size_t index) const;
  void terminate_last_line();

  std::vector<Line> lines_;
};

// The integer reading of GetPrivateProfileIntW: control characters and
// spaces, one optional '+' or '-', then a number in base 10, or in base 16, 8
// or 2 after "0x", "0o" or "0b" (lower case only), up to the first character
// that is no digit of its base, accumulated modulo 2^32 and returned as a
// signed 32-bit value. "12abc" is 12, "-3" is -3, "+5" is 5, "abc" is 0,
// "0x10" is 16, "0X10" is 0.
int parse_profile_int(std::string_view text);

}  // namespace burnbox::platform
