#pragma once

#include <string>
#include <string_view>

#include "config/string_rule_set.h"

namespace burnbox::rules {

// One step of a rule on typed texts, as the string rule dialog shows them:
// the checks of load_rule_value on `marker` and `string` (8-bit text), then
// `string` advanced in place. The contiguity of the stars is checked only
// with `check_contiguity`. On failure appends the message to `log`.
bool preview_rule_value(std::string_view marker, std::string& string, config::RuleType type, bool check_contiguity,
                        std::string& log);

}  // namespace burnbox::rules
