#pragma once

#include <string>

#include "config/string_rule_set.h"

// A rule held by the line: its marker and the value the next camera takes,
// stepped by the same code that steps a rule file.
namespace burnbox::line {

struct CounterStep {
  std::string value;  // what this camera takes
  std::string next;   // what the counter holds after it
  std::string error;  // why no value can be taken (at its maximum, ...)
};

CounterStep step_counter(const std::string& rule, const std::string& marker, const std::string& value,
                         config::RuleType type);

const char* rule_type_name(config::RuleType type);  // "hex", "decimal"

}  // namespace burnbox::line
