#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace burnbox::flash {

// A private-profile (INI) text read in memory, with the reading rules of the
// settings files: sections and keys match without regard to case, the first
// occurrence wins, values are trimmed and lose one pair of enclosing quotes.
// Decrypted custom flash definitions are read this way so that their clear
// text never reaches a file.
//
// The text ends at its first NUL byte (the zero filler after a decrypted
// definition); a line that is not valid UTF-8 or holds control characters
// other than tab is no text and is ignored, so that undecipherable bytes give
// the defaults instead of stray keys.
class ProfileText {
 public:
  explicit ProfileText(std::string_view text);

  // At most `max_chars` characters of the value, or of the default when the
  // key is missing.
  std::string get_string(std::string_view section, std::string_view key, std::string_view default_value,
                         size_t max_chars) const;
  // The leading decimal number of the value ("12abc" is 12, "abc" is 0); the
  // default when the key is missing.
  int get_int(std::string_view section, std::string_view key, int default_value) const;

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  const Entry* find(std::string_view section, std::string_view key) const;

  std::vector<Entry> entries_;
};

}  // namespace burnbox::flash
