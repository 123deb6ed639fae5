/*
 * Plays a rule file through three readers of the same sequence: reading ahead, the dialog's
 * preview, and real takes that advance the file. check_rule writes the input out as the file and
 * records both predictions first, since the takes then move the file on. Each take is compared
 * with both predictions and with the values taken before it. A returned text describes the first
 * broken property; nullopt means none was broken.
 */
#include "rule_checks.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "config/string_rule_set.h"
#include "rules/rule_file.h"
#include "rules/rule_preview.h"
#include "rules/rule_take.h"
#include "rules/starred_run.h"

namespace burnbox::fuzz {

namespace {

namespace fs = std::filesystem;
using config::RuleType;

constexpr const char* kRuleFile = "fuzz-rule.txt";
constexpr size_t kMaxTakes = 12;

// The suffix of a temporary as this system's atomic replace names it: a
// random number on Windows, mkostemp's six letters and digits elsewhere.
#ifdef _WIN32
constexpr const char* kKilledWritersSuffix = ".3141592653";
#else
constexpr const char* kKilledWritersSuffix = ".k1LL3d";
#endif

// A file that cannot be opened gives an empty string, so a rule file that vanished differs from
// any contents that were not empty.
std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Backslash is escaped like the unprintable bytes, so an escape in a message cannot be mistaken
// for text: a line feed shows as \x0A and a backslash as \x5C. The loop reads unsigned char so
// that bytes from 0x80 up stay positive for the range test and for %02X.
std::string show(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) shown += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, c) : format("\\x%02X", c);
  return "\"" + shown + "\"";
}

// The values load_rule_value gives 0 to `count` - 1 steps ahead of the file's
// string; nullopt where it refuses.
std::vector<std::optional<std::string>> values_ahead(RuleType type, size_t count) {
  std::vector<std::optional<std::string>> values;
  for (size_t steps = 0; steps < count; ++steps) {
    // Fresh buffers for each call, so that every step count is measured from the file and not from
    // what the call before left.
    rules::RuleBuffers buffers;
    std::string value, log;
    bool ok = rules::load_rule_value(kRuleFile, buffers, type, static_cast<int>(steps), value, log);
    values.push_back(ok ? std::optional(value) : std::nullopt);
  }
  return values;
}

// The dialog's preview stepped again and again from the file's string.
std::vector<std::optional<std::string>> previews(const rules::RuleBuffers& stored, RuleType type, size_t count) {
  std::vector<std::optional<std::string>> values{latin1_to_utf8(stored.string)};
  std::string string = stored.string;
  // preview_rule_value moves `string` on in place, so each round continues from the last. A
  // refusal ends the list early, which is why check_rule compares only while k is below its size.
  for (size_t step = 1; step < count; ++step) {
    std::string log;
    if (!rules::preview_rule_value(stored.marker, string, type, true, log)) break;
    values.push_back(latin1_to_utf8(string));
  }
  return values;
}

Finding check_only_starred_changed(const std::string& value, const rules::RuleBuffers& stored) {
  // Values are UTF-8 but the marker's positions count Latin-1 bytes. Without converting back, a
  // character such as é would take two bytes and shift all positions after it.
  std::optional<std::string> bytes = utf8_to_latin1(value);
  if (!bytes || bytes->size() != stored.string.size()) return "the value " + show(value) + " has another length";
  const std::vector<size_t> starred = rules::starred_positions(stored.marker);
  for (size_t i = 0; i < bytes->size(); ++i) {
    bool is_starred = std::find(starred.begin(), starred.end(), i) != starred.end();
    if (!is_starred && (*bytes)[i] != stored.string[i]) {
      return format("the value %s changed character %zu, which the marker does not star", show(value).c_str(), i);
    }
  }
  return std::nullopt;
}

}  // namespace

// For example a first byte of 27 (binary 11011) has bit 0 set, so the type is decimal, and 27 >> 1
// = 13, modulo 12 = 1, plus 1 gives two takes.
Finding check_rule(Input input) {
  if (input.empty()) return std::nullopt;
  const RuleType type = (input[0] & 1) != 0 ? RuleType::kDecimal : RuleType::kHex;
  const size_t takes = 1 + (input[0] >> 1) % kMaxTakes;
  const std::string contents(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const fs::path file = rules::rule_file_path(kRuleFile);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(contents.data(), static_cast<std::streamsize>(contents.size()));
  const std::string about = show(contents) + (type == RuleType::kDecimal ? " (decimal)" : " (hex)");

  std::optional<rules::RuleBuffers> stored = rules::read_rule_tokens(kRuleFile);
  if (!stored) return "the rule file " + about + " cannot be read";
  const std::vector<std::optional<std::string>> ahead = values_ahead(type, takes);
  if (file_bytes(file) != contents) return "looking ahead in " + about + " changed the file";
  const std::vector<std::optional<std::string>> previewed = previews(*stored, type, takes);
  // With no starred position nothing can count, so the takes must repeat the file's string; with
  // one, a repeated value is an error.
  const bool counts = !rules::starred_positions(stored->marker).empty();

  // A writer killed before its rename left a temporary of the rule file long
  // ago: the next advance removes it, and nothing that only looks like one.
  const fs::path leftover = file.parent_path() / ("." + file.filename().string() + kKilledWritersSuffix);
  const fs::path lookalike = file.parent_path() / ("." + file.filename().string() + kKilledWritersSuffix + ".keep");
  // Both files are dated a day back, so that age cannot be what spares the lookalike: only its
  // name tells it apart.
  for (const fs::path& planted : {leftover, lookalike}) {
    std::ofstream(planted, std::ios::trunc) << "half";
    std::error_code error;
    fs::last_write_time(planted, fs::file_time_type::clock::now() - std::chrono::hours(24), error);
  }

  std::vector<std::string> taken;
  config::StringRule rule{.burn = 1, .auto_plus = 1, .rule_type = type, .file = kRuleFile};
  for (size_t k = 0; k < takes; ++k) {
    const std::string before = file_bytes(file);
    std::string log;
    rules::RuleTake take(rule, log);
    // A refusal is a legitimate end of the run, provided it left a message and did not touch the
    // file. The takes before it have already been checked.
    if (!take.ok()) {
      if (log.empty()) return format("take %zu from %s was refused without a message", k, about.c_str());
      if (file_bytes(file) != before) return format("refused take %zu from %s changed the file", k, about.c_str());
      break;
    }
    const std::string& value = take.value();
    const std::string at = format("take %zu from %s gave %s", k, about.c_str(), show(value).c_str());
    // Take k follows k advances, so it must match k steps ahead of the untouched file: the third
    // take (k = 2) is compared with ahead[2].
    if (!ahead[k] || *ahead[k] != value) {
      return at + ", but " + format("%zu", k) + " steps ahead read " + show(ahead[k].value_or("(refused)"));
    }
    if (k < previewed.size() && *previewed[k] != value) {
      return at + ", but the preview stepped " + format("%zu", k) + " times showed " + show(*previewed[k]);
    }
    if (Finding changed = check_only_starred_changed(value, *stored)) return at + ": " + *changed;
    if (counts && std::find(taken.begin(), taken.end(), value) != taken.end()) return at + ", handed out before";
    if (!counts && value != latin1_to_utf8(stored->string)) return at + ", though nothing is starred";
    taken.push_back(value);
    if (!take.advance(log)) return at + ", and could not advance the file: " + log;
  }
  // Only an advance cleans up, so the leftover may remain when the first take was refused. The
  // lookalike must survive in either case.
  std::error_code error;
  if (!taken.empty() && fs::exists(leftover, error)) return "advancing " + about + " left a stale temporary behind";
  if (!fs::exists(lookalike, error)) return "advancing " + about + " removed a file that is no temporary of it";
  return std::nullopt;
}

}  // namespace burnbox::fuzz
