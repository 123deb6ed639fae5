/*
 * Parses INI-style text into a flat list of section, key and value, then answers lookups from it.
 * The constructor does all the parsing and silently skips lines it cannot use; find scans the
 * entries in file order, and get_string and get_int convert what it returns. Text from the first
 * NUL on is ignored.
 */
#include "flash/profile_text.h"

#include <climits>

#include "base/text.h"

namespace burnbox::flash {
namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_text_line(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x20 && lead != '\t') return false;
    if (lead == 0x7F) return false;
    size_t length = sequence_length(lead);
    // A sequence cut off by the end of the line makes the whole line unusable.
    if (length == 0 || i + length > line.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Runs after trimming, so blanks inside the quotes survive. A lone quote or an unequal pair stays
// as it is.
std::string unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The first `max_chars` characters of a valid UTF-8 text.
std::string first_chars(std::string_view text, size_t max_chars) {
  size_t end = 0;
  for (size_t count = 0; end < text.size() && count < max_chars; ++count) {
    size_t length = sequence_length(static_cast<unsigned char>(text[end]));
    // A default value has not been through is_text_line, so a byte that starts no sequence counts
    // as one character and the loop still advances.
    end += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, std::min(end, text.size())));
}

}  // namespace

ProfileText::ProfileText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string section;
  bool in_section = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (!is_text_line(raw)) continue;
    std::string line = trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header without its closing bracket is skipped, so the section before it stays in force.
      if (close == std::string::npos) continue;
      section = trim(std::string_view(line).substr(1, close - 1));
      in_section = true;
      continue;
    }
    size_t equals = line.find('=');
    // Pairs ahead of the first section header are dropped.
    if (!in_section || equals == std::string::npos) continue;
    entries_.push_back({section, trim(std::string_view(line).substr(0, equals)),
                        unquote(trim(std::string_view(line).substr(equals + 1)))});
  }
}

const ProfileText::Entry* ProfileText::find(std::string_view section, std::string_view key) const {
  // The first of several equal keys wins, also when a section appears twice.
  for (const Entry& entry : entries_) {
    if (iequals(entry.section, section) && iequals(entry.key, key)) return &entry;
  }
  return nullptr;
}

std::string ProfileText::get_string(std::string_view section, std::string_view key, std::string_view default_value,
                                    size_t max_chars) const {
  const Entry* entry = find(section, key);
  return first_chars(entry != nullptr ? std::string_view(entry->value) : default_value, max_chars);
}

// The default stands only for a missing key: "12ab" gives 12, while "ab" or an empty value gives
// 0.
int ProfileText::get_int(std::string_view section, std::string_view key, int default_value) const {
  const Entry* entry = find(section, key);
  if (entry == nullptr) return default_value;
  std::string_view value = entry->value;
  bool negative = !value.empty() && value.front() == '-';
  if (negative || (!value.empty() && value.front() == '+')) value.remove_prefix(1);
  long long number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    // Stopping just past INT_MAX keeps the next multiplication from overflowing.
    if (number > INT_MAX) break;
  }
  if (number > INT_MAX) number = INT_MAX;
  // The clamp comes before the sign, so the lowest result is -INT_MAX.
  return static_cast<int>(negative ? -number : number);
}

}  // namespace burnbox::flash
