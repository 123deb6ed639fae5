#include "rules/rule_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "platform/folders.h"
#include "rules/rule_messages.h"
#include "rules/starred_run.h"

namespace burnbox::rules {

namespace fs = std::filesystem;

// Joining with an absolute path discards the left side, so an absolute file_name is used as it
// stands.
fs::path rule_file_path(std::string_view file_name) {
  return platform::program_folder() / fs::path(std::string(file_name));
}

std::optional<RuleBuffers> read_rule_tokens(std::string_view file_name) {
  fs::path path = rule_file_path(file_name);
  std::error_code error;
  // The error_code form reports a failed lookup as false instead of throwing.
  if (file_name.empty() || !fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The stream operator skips white space, so a blank ends a token just as a line break does. A
  // missing second token leaves an empty string, which load_rule_value detects by comparing
  // lengths.
  RuleBuffers buffers;
  in >> buffers.marker >> buffers.string;
  return buffers;
}

bool write_rule_file(std::string_view file_name, std::string_view contents) {
  if (file_name.empty()) return false;
  return platform::replace_file_atomically(rule_file_path(file_name), contents);
}

namespace {

// Why the file could not be read: missing, not a file, or refused.
std::string read_failure(std::string_view file_name) {
  if (file_name.empty()) return "no rule file is named in the settings";
  const fs::path path = rule_file_path(file_name);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("cannot be read: ") + std::strerror(errno);
  // Reached when the file opens now although the earlier attempt failed, so there is no system
  // error to quote.
  return "cannot be read";
}

std::string full_path(std::string_view file_name) {
  std::error_code error;
  return fs::absolute(rule_file_path(file_name), error).string();
}

}  // namespace

bool load_rule_value(std::string_view file_name, RuleBuffers& buffers, RuleType type, int steps, std::string& value,
                     std::string& log) {
  buffers = {};
  std::optional<RuleBuffers> read = read_rule_tokens(file_name);
  if (!read) {
    log += open_for_reading_failed(file_name);
    log += rule_file_cause(full_path(file_name), read_failure(file_name));
    return false;
  }
  if (read->marker.size() > kRuleTokenChars || read->string.size() > kRuleTokenChars) {
    log += rule_file_cause(full_path(file_name), format("a line is longer than %zu characters", kRuleTokenChars));
    return false;
  }
  // An empty or blank file would hand every camera an empty string.
  if (read->marker.empty()) {
    log += rule_file_cause(full_path(file_name),
                           "not a rule file: it is empty (the marker, then the current value, each on a line)");
    return false;
  }
  buffers.marker = read->marker;
  const std::vector<size_t> starred = starred_positions(buffers.marker);
  if (!starred_contiguous(starred)) {
    log += stars_not_contiguous(latin1_to_utf8(buffers.marker));
    return false;
  }
  if (buffers.marker.size() > kMaxRuleLength) {
    log += kRuleTooLong;
    return false;
  }
  buffers.string = read->string;
  if (buffers.string.size() != buffers.marker.size()) {
    log += kLengthsDiffer;
    log += rule_file_cause(
        full_path(file_name),
        buffers.string.empty()
            ? "it holds no second line (the marker, then the current value, each on a line)"
            : format("the marker has %zu characters, the value %zu", buffers.marker.size(), buffers.string.size()));
    return false;
  }
  if (starred.empty()) {
    value = latin1_to_utf8(buffers.string);
    return true;
  }
  if (starred_at_maximum(buffers.string, starred, type)) {
    log += reached_maximum(file_name, type);
    log += rule_file_cause(full_path(file_name),
                           format("at its maximum: every starred character of \"%s\" is %s; give it a new value",
                                  latin1_to_utf8(buffers.string).c_str(), type == RuleType::kDecimal ? "9" : "F"));
    return false;
  }
  const std::string stored = buffers.string;
  for (int step = 0; step < steps; ++step) increment_starred(buffers.string, starred, type);
  if (!starred_valid(stored, starred, type)) {
    log += bad_starred_characters(file_name, type);
    return false;
  }
  value = latin1_to_utf8(buffers.string);
  return true;
}

bool advance_rule_file(std::string_view file_name, RuleBuffers& buffers, RuleType type, int auto_plus,
                       std::string& log) {
  // auto_plus acts as a switch: whatever its nonzero value, the rule moves on by one step.
  if (auto_plus == 0) return true;
  // Works on a copy, so a failed write leaves the caller's buffers unchanged.
  RuleBuffers advanced = buffers;
  increment_starred(advanced.string, starred_positions(advanced.marker), type);
  // Cleared so that an error left by an earlier call is not reported as the cause.
  errno = 0;
  if (!write_rule_file(file_name, advanced.marker + "\r\n" + advanced.string + "\r\n")) {
    // Saved at once, since the calls that build the log text may change errno.
    const int error = errno;
    log += open_for_writing_failed(file_name);
    log += rule_file_cause(full_path(file_name), std::string("cannot be advanced (written): ") +
                                                     (error != 0 ? std::strerror(error) : "write failed"));
    return false;
  }
  buffers = std::move(advanced);
  return true;
}

}  // namespace burnbox::rules
