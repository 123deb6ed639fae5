#include "rules/rule_take.h"

#include "rules/spent_values.h"

namespace burnbox::rules {

RuleTake::RuleTake(const config::StringRule& rule, std::string& log) : rule_(rule), lock_(rule.file) {
  ok_ = load_rule_value(rule_.file, buffers_, rule_.rule_type, 0, value_, log);
}

bool RuleTake::advance(std::string& log) {
  if (!ok_) return false;
  ok_ = false;  // one advance per take
  // The value is noted as spent before the file moves past it: whatever
  // ends the process from then on, the value is explained.
  if (rule_.auto_plus != 0 && !note_spent_value(rule_.file, value_, log)) {
    lock_.release();
    return false;
  }
  bool advanced = advance_rule_file(rule_.file, buffers_, rule_.rule_type, rule_.auto_plus, log);
  lock_.release();
  return advanced;
}

}  // namespace burnbox::rules
