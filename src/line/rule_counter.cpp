/*
 * Takes one step of a rule's counter without storing anything. The marker and value are checked in
 * turn, the first check that fails gives the error, and only a value that passes them all is
 * returned together with its successor.
 */
#include "line/rule_counter.h"

#include <vector>

#include "rules/rule_file.h"
#include "rules/rule_messages.h"
#include "rules/starred_run.h"

namespace burnbox::line {

const char* rule_type_name(config::RuleType type) { return type == config::RuleType::kDecimal ? "decimal" : "hex"; }

CounterStep step_counter(const std::string& rule, const std::string& marker, const std::string& value,
                         config::RuleType type) {
  CounterStep step;
  const std::vector<size_t> starred = rules::starred_positions(marker);
  const std::string where = "rule \"" + rule + "\" of the line: ";
  if (!rules::starred_contiguous(starred)) {
    step.error = where + "the stars of its marker \"" + marker + "\" are not contiguous";
  } else if (marker.size() > rules::kMaxRuleLength) {
    step.error = where + "the marker is longer than 30 characters";
  } else if (value.size() != marker.size()) {
    // Has to come before the checks on the value: the starred positions come from the marker and
    // index into the value.
    step.error = where + "the marker and the value differ in length";
  } else if (starred.empty()) {
    step.error = where + "its marker has no starred characters to count with";
  } else if (!rules::starred_valid(value, starred, type)) {
    step.error = rules::bad_starred_characters(rule, type);
  } else if (rules::starred_at_maximum(value, starred, type)) {
    // A counter never wraps: the decimal value "SN99" under the marker "SN**" is refused here.
    step.error = rules::reached_maximum(rule, type) + where + "at its maximum: every starred character of \"" + value +
                 "\" is " + (type == config::RuleType::kDecimal ? "9" : "F") + "; give it a new value";
  }
  // On an error both value and next stay empty.
  if (!step.error.empty()) return step;
  step.value = value;
  step.next = value;
  rules::increment_starred(step.next, starred, type);
  return step;
}

}  // namespace burnbox::line
