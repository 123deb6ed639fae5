#include "single/job_rule_values.h"

#include <algorithm>

#include "config/burn_log.h"
#include "image/image_layout.h"
#include "line/line_settings.h"

namespace burnbox::single {
namespace {

int slot_of(config::StringKind kind) {
  switch (kind) {
    case config::StringKind::kSerialNumber:
      return image::kSerialString;
    case config::StringKind::kManufacturer:
      return image::kManufacturerString;
    case config::StringKind::kProduct:
      return image::kProductString;
  }
  return image::kSerialString;
}

config::StringKind kind_of(int slot) {
  for (config::StringKind kind : config::kStringProcessingOrder)
    if (slot_of(kind) == slot) return kind;
  return config::StringKind::kSerialNumber;
}

}  // namespace

void JobRuleValues::begin(const config::StringRuleSet& rules, bool line_counts, const line::LineJob* line_job) {
  rules_ = rules;
  line_counts_ = line_counts;
  line_job_ = line_job;
  pending_.clear();
  placing_.reset();
}

std::vector<int> JobRuleValues::string_slots() const {
  std::vector<int> slots;
  for (config::StringKind kind : config::kStringProcessingOrder)
    if (config::rewrites_string(rules_[kind])) slots.push_back(slot_of(kind));
  return slots;
}

std::optional<std::string> JobRuleValues::take(int slot) {
  const config::StringKind kind = kind_of(slot);
  const config::StringRule& rule = rules_[kind];
  return counted_by_line(rule) ? take_from_line(rule) : take_from_file(rule);
}

std::optional<std::string> JobRuleValues::take_from_line(const config::StringRule& rule) {
  const std::string name = line::line_rule_name(rule);
  std::optional<std::string> value = line_job_ != nullptr ? line_job_->value_of(name) : std::nullopt;
  if (!value) log_("\"" + name + "\": no value was taken from the line for this job\r\n");
  return value;
}

std::optional<std::string> JobRuleValues::take_from_file(const config::StringRule& rule) {
  // Two strings from one rule file take consecutive values: the first is
  // spent before the second is read (its lock would wait for itself).
  const bool file_taken = std::any_of(pending_.begin(), pending_.end(),
                                      [&](const Pending& pending) { return rules_[pending.kind].file == rule.file; });
  if (file_taken && !spend()) return std::nullopt;
  std::string log;
  placing_ = std::make_unique<rules::RuleTake>(rule, log);
  if (!placing_->ok()) {
    placing_.reset();
    log_(log);
    return std::nullopt;
  }
  return placing_->value();
}

bool JobRuleValues::placed(int slot, const std::string& value) {
  const config::StringKind kind = kind_of(slot);
  const config::StringRule& rule = rules_[kind];
  if (counted_by_line(rule)) {
    note_(kind, rule, value);
    spent_.push_back("line rule " + line::line_rule_name(rule) + ": " + value);
    return true;
  }
  pending_.push_back({kind, std::move(placing_)});
  return true;
}

bool JobRuleValues::spend() {
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  bool all = true;
  for (Pending& value : pending) {
    if (value.take == nullptr) continue;
    const config::StringRule& rule = rules_[value.kind];
    std::string log;
    if (!all || !value.take->advance(log)) {
      log_(log);
      all = false;
      continue;  // dropping the take leaves its file as it was
    }
    note_(value.kind, rule, value.take->value());
    spent_.push_back(rule.file + ": " + value.take->value());
  }
  return all;
}

void JobRuleValues::log_spent() {
  for (const std::string& spent : spent_) {
    log_("Used up by this failed job (the rule file has moved past it): " + spent + "\r\n");
    config::write_burn_log("  Used up by this failed job: " + spent);
  }
  spent_.clear();
}

}  // namespace burnbox::single
