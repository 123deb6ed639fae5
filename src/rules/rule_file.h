#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/string_rule_set.h"

// A rule file: the persistent counter of one string kind. It holds two
// white-space separated tokens of 8-bit text (ISO-8859-1): the marker, whose
// '*' positions form the counter, and the current string.
namespace burnbox::rules {

using config::RuleType;

// The marker and the string as read from a rule file, 8-bit text.
struct RuleBuffers {
  std::string marker;
  std::string string;
};

// Longest token a rule file may hold; a longer one fails without a message.
inline constexpr size_t kRuleTokenChars = 128;
// Longest marker: the image's string descriptor slots hold 30 characters.
inline constexpr size_t kMaxRuleLength = 30;

// The rule file's path: relative names are taken in the program folder.
std::filesystem::path rule_file_path(std::string_view file_name);

// The first two tokens of the file (missing tokens are empty); nullopt when
// the file cannot be opened or is not a regular file.
std::optional<RuleBuffers> read_rule_tokens(std::string_view file_name);

// Replaces the rule file atomically with marker + line_break + string +
// final_break, so that a crash leaves the old or the new counter, never an
// empty or half-written file. False when the file could not be written.
bool write_rule_file(std::string_view file_name, std::string_view contents);

// The value `steps` steps past the stored string, as UTF-8 (0 for the value
// programmed now). Checks the file; on failure appends the message to `log`
// and leaves `value` untouched. On success `buffers` hold the marker and the
// advanced string. Read-only: a camera that takes the value must hold a
// RuleFileLock until advance_rule_file (see RuleTake).
bool load_rule_value(std::string_view file_name, RuleBuffers& buffers, RuleType type, int steps, std::string& value,
                     std::string& log);

// With `auto_plus` 0 does nothing. Otherwise advances `buffers` (as left by
// load_rule_value with 0 steps) by one step and rewrites the file with the
// marker and the new string, each followed by "\r\n".
bool advance_rule_file(std::string_view file_name, RuleBuffers& buffers, RuleType type, int auto_plus,
                       std::string& log);

}  // namespace burnbox::rules
