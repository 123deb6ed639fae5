#pragma once

#include <string>
#include <vector>

#include "config/string_rule_set.h"

// Moving a station's rule files into the line: each rule the line takes
// becomes a counter holding the file's current value, in one transaction.
namespace burnbox::line {

class LineConnection;

// One line per rule for the operator: "iSerialNumber.txt: imported
// LINE-0042" or "... already held with LINE-0042". Empty on success; else
// why nothing was imported (a rule file that cannot be read, a rule the line
// holds with another value), naming the file or the rule.
std::string import_rule_files(LineConnection& connection, const config::StringRuleSet& rules,
                              std::vector<std::string>& report);

}  // namespace burnbox::line
