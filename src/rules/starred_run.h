#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/string_rule_set.h"

// The counter of a rule: the positions a marker fills with '*', and the one
// step that advances the string's characters at those positions with carry.
namespace burnbox::rules {

using config::RuleType;

// Indexes of '*' in the marker, in increasing order.
std::vector<size_t> starred_positions(std::string_view marker);

// Every position between the first and the last star is a star.
bool starred_contiguous(std::span<const size_t> starred);

// One step. From the last starred position towards the first: under Decimal
// '0'-'8' step up and '9' becomes '0' with a carry; under Hex '9' becomes 'A',
// letters step up in their own case and 'F'/'f' become '0' with a carry. A
// carry out of the first starred position is dropped, so the run wraps to
// zeros; only starred positions are ever changed.
void increment_starred(std::string& text, std::span<const size_t> starred, RuleType type);

// Every starred character is the base's largest digit ('9'; 'F' or 'f').
bool starred_at_maximum(std::string_view text, std::span<const size_t> starred, RuleType type);

// The run is at most kMaxStarredRun long and holds only digits of the base.
bool starred_valid(std::string_view text, std::span<const size_t> starred, RuleType type);

inline constexpr size_t kMaxStarredRun = 20;

}  // namespace burnbox::rules
