#pragma once

#include <string>
#include <string_view>

#include "config/string_rule_set.h"

// The texts the rule engine appends to its caller's log. The operator knows
// them from the log box and from the string rule dialog, so they stay as they
// are, blanks included.
namespace burnbox::rules {

std::string open_for_reading_failed(std::string_view file_name);
std::string open_for_writing_failed(std::string_view file_name);
std::string stars_not_contiguous(std::string_view marker);
inline constexpr std::string_view kRuleTooLong = "\r\nString length must <= 30\r\n";
inline constexpr std::string_view kLengthsDiffer = "\r\nThe length of two line should be the same.\r\n";
std::string reached_maximum(std::string_view file_name, config::RuleType type);
inline constexpr std::string_view kPreviewReachedMaximum = "\r\nReach max number in , stop! \r\n";
// `file_name` is empty in the preview.
std::string bad_starred_characters(std::string_view file_name, config::RuleType type);

// The line after those texts that says what is wrong with the file itself,
// with its full path: a script's log file keeps only this line.
std::string rule_file_cause(const std::string& path, std::string_view cause);

}  // namespace burnbox::rules
