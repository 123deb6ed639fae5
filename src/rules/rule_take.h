#pragma once

#include <string>

#include "config/string_rule_set.h"
#include "rules/rule_file.h"
#include "rules/rule_file_lock.h"

// Taking the value one camera receives from a rule file: the rule file stays
// locked from the read of the value until the file has been advanced (or the
// take is dropped), so no other process can take the same value meanwhile.
//
//   RuleTake take(rule, log);              // lock, load_rule_value with 0 steps
//   if (!take.ok()) ...                    // message in log
//   patch_image(take.value());
//   if (!take.advance(log)) ...            // advance_rule_file with the Auto+1 flag
namespace burnbox::rules {

class RuleTake {
 public:
  RuleTake(const config::StringRule& rule, std::string& log);

  bool ok() const { return ok_; }
  const std::string& value() const { return value_; }  // UTF-8

  // Advances the rule file by the rule's Auto+1 flag and releases the lock.
  // Dropping the take without advancing leaves the file as it was.
  bool advance(std::string& log);

 private:
  config::StringRule rule_;
  RuleFileLock lock_;
  RuleBuffers buffers_;
  std::string value_;
  bool ok_ = false;
};

}  // namespace burnbox::rules
