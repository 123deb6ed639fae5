/*
 * Treats the characters under a marker's stars as a counter. The positions are collected first and
 * handed to the step and the tests, which keep no state. A position past the end of the text stops
 * the step and makes both tests fail.
 */
#include "rules/starred_run.h"

namespace burnbox::rules {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Steps one character up; true when it wrapped to '0' and carries. A
// character that is not a digit of the base is left alone and ends the step.
bool step_character(char& c, RuleType type) {
  if (type == RuleType::kDecimal) {
    if (c == '9') {
      c = '0';
      return true;
    }
    if (c >= '0' && c <= '8') ++c;
    return false;
  }
  if (c == 'F' || c == 'f') {
    c = '0';
    return true;
  }
  if (c == '9') {
    c = 'A';
  } else if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'E') || (c >= 'a' && c <= 'e')) {
    ++c;
  }
  return false;
}

}  // namespace

std::vector<size_t> starred_positions(std::string_view marker) {
  std::vector<size_t> starred;
  for (size_t i = 0; i < marker.size(); ++i) {
    if (marker[i] == '*') starred.push_back(i);
  }
  return starred;
}

// Relies on increasing positions without duplicates: 2, 3, 4 give 4 - 2 + 1 = 3, which is the
// count, while 2 and 4 give 3 against a count of 2.
bool starred_contiguous(std::span<const size_t> starred) {
  return starred.empty() || starred.back() - starred.front() + 1 == starred.size();
}

void increment_starred(std::string& text, std::span<const size_t> starred, RuleType type) {
  if (starred.empty()) return;
  // The carry also runs through unstarred positions, so it works on a copy and only starred
  // characters are taken back: Decimal "199" with stars at 0 and 2 becomes "200" in the copy and
  // "290" in the text.
  std::string copy = text;
  // Comparing before the decrement lets the body reach position 0 without the unsigned index
  // wrapping.
  for (size_t p = starred.back() + 1; p-- > starred.front();) {
    if (p >= copy.size() || !step_character(copy[p], type)) break;
  }
  for (size_t p : starred) {
    if (p < text.size()) text[p] = copy[p];
  }
}

bool starred_at_maximum(std::string_view text, std::span<const size_t> starred, RuleType type) {
  for (size_t p : starred) {
    char c = p < text.size() ? text[p] : '\0';
    bool maximum = type == RuleType::kDecimal ? c == '9' : (c == 'F' || c == 'f');
    if (!maximum) return false;
  }
  return true;
}

bool starred_valid(std::string_view text, std::span<const size_t> starred, RuleType type) {
  if (starred.size() > kMaxStarredRun) return false;
  for (size_t p : starred) {
    char c = p < text.size() ? text[p] : '\0';
    if (!(type == RuleType::kDecimal ? is_decimal_digit(c) : is_hex_digit(c))) return false;
  }
  return true;
}

}  // namespace burnbox::rules
