/*
 * Copies the current values of a station's rule files into the line's counters. For each rule the
 * line takes, the file is read, its value is tried with the counter code, and burnbox.import_rule
 * stores it or confirms that the line holds the same. It all runs in one transaction, so the first
 * error ends the import and the report is emptied.
 */
#include "line/line_import.h"

#include <algorithm>

#include "config/string_rule_set.h"
#include "line/line_connection.h"
#include "line/line_settings.h"
#include "line/rule_counter.h"
#include "line/transaction.h"
#include "rules/rule_file.h"

namespace burnbox::line {
namespace {

// The cast matters where char is signed: there a byte such as 0xC3 is negative and would pass the
// comparison.
bool ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The file's marker and value, checked as a take would check them.
std::string read_rule(const config::StringRule& rule, rules::RuleBuffers& tokens) {
  const std::string path = rules::rule_file_path(rule.file).string();
  std::optional<rules::RuleBuffers> read = rules::read_rule_tokens(rule.file);
  if (!read) return path + ": the rule file cannot be read";
  if (!ascii(read->marker) || !ascii(read->string)) return path + ": the line takes rules of ASCII characters only";
  // A trial step: only its error counts. The next value it computes is thrown away, and the file's
  // own value is what gets imported.
  const CounterStep step = step_counter(line_rule_name(rule), read->marker, read->string, rule.rule_type);
  if (!step.error.empty()) return path + ": " + step.error;
  tokens = *read;
  return {};
}

std::string import_in_transaction(LineConnection& c, const config::StringRuleSet& rules,
                                  std::vector<std::string>& report) {
  std::vector<std::string> done;
  for (config::StringKind kind : config::kStringDialogOrder) {
    const config::StringRule& rule = rules[kind];
    const std::string name = line_rule_name(rule);
    // Kinds that share a rule name share one counter, so only the first of them is imported and
    // reported.
    if (!line_takes(rule) || std::find(done.begin(), done.end(), name) != done.end()) continue;
    done.push_back(name);
    rules::RuleBuffers tokens;
    if (std::string error = read_rule(rule, tokens); !error.empty()) return error;
    LineAnswer answer = c.run("SELECT burnbox.import_rule($1, $2, $3, $4)",
                              {name, tokens.marker, tokens.string, rule_type_name(rule.rule_type)});
    if (!answer.ok()) return answer.error;
    report.push_back(name + (answer.rows.text(0, 0) == "imported" ? ": imported " : ": already held with ") +
                     tokens.string);
  }
  if (done.empty()) return "no rule of the settings advances after each camera ([STRING] Auto+1): nothing to import";
  return {};
}

}  // namespace

std::string import_rule_files(LineConnection& connection, const config::StringRuleSet& rules,
                              std::vector<std::string>& report) {
  std::string error = in_one_transaction(connection, [&] { return import_in_transaction(connection, rules, report); });
  // Nothing of a transaction that did not commit was imported.
  if (!error.empty()) report.clear();
  return error;
}

}  // namespace burnbox::line
