/*
 * Builds the operator's log texts for rule file failures by joining fixed wording with the file
 * name, marker or cause; it writes to no log itself and keeps no state.
 */
#include "rules/rule_messages.h"

namespace burnbox::rules {

using config::RuleType;

std::string open_for_reading_failed(std::string_view file_name) {
  return "\r\nopen " + std::string(file_name) + " fail\r\n";
}

// Has no leading line break, unlike the reading text, so it continues whatever line the log ends
// with.
std::string open_for_writing_failed(std::string_view file_name) {
  return "open " + std::string(file_name) + " fail\r\n";
}

std::string stars_not_contiguous(std::string_view marker) {
  return "\r\n * must be continuity (  " + std::string(marker) + " )\r\n";
}

std::string reached_maximum(std::string_view file_name, RuleType type) {
  std::string_view run = type == RuleType::kDecimal ? "9999" : "FFFF";
  return "\r\nReach max number (" + std::string(run) + "...) in " + std::string(file_name) + ", stop burning! \r\n";
}

// With the preview's empty name the text ends in "in", two blanks and the line break.
std::string bad_starred_characters(std::string_view file_name, RuleType type) {
  std::string_view digits = type == RuleType::kDecimal ? "0~9" : "0~f";
  return "\r\nThe  chars must be " + std::string(digits) + " in " + std::string(file_name) + " \r\n";
}

std::string rule_file_cause(const std::string& path, std::string_view cause) {
  return "Rule file " + path + ": " + std::string(cause) + "\r\n";
}

}  // namespace burnbox::rules
