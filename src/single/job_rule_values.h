#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/string_rule_set.h"
#include "image/image_preparation.h"
#include "line/line_job.h"
#include "rules/rule_take.h"

// The string values one single-camera job gives its camera: taken from the
// rule files (locked, not yet advanced) or from the line, spent once nothing
// refuses the job any more, and named in the log when a failed job used
// them up.
namespace burnbox::single {

class JobRuleValues : public image::StringValueSource {
 public:
  using Log = std::function<void(const std::string&)>;
  // A value the job's record keeps.
  using Note = std::function<void(config::StringKind, const config::StringRule&, const std::string&)>;
  JobRuleValues(Log log, Note note) : log_(std::move(log)), note_(std::move(note)) {}

  // A new job's preparation: `line_counts` when the station is on a line,
  // `line_job` the job's part there (null when none was taken). Values still
  // pending go back.
  void begin(const config::StringRuleSet& rules, bool line_counts, const line::LineJob* line_job);
  // The string slots the rules rewrite, in the order their values are taken.
  std::vector<int> string_slots() const;

  std::optional<std::string> take(int slot) override;
  bool placed(int slot, const std::string& value) override;

  // Advances the files of the values taken; false, with the cause logged,
  // when one cannot be advanced (that value and those after it go back).
  bool spend();
  // The values taken and not spent go back, their files as they were and
  // unlocked.
  void drop_unspent() {
    pending_.clear();
    placing_.reset();
  }
  void forget_spent() { spent_.clear(); }
  // Logs the values a failed job used up, so that a gap in the sequence is
  // explained.
  void log_spent();

 private:
  struct Pending {
    config::StringKind kind;
    std::unique_ptr<rules::RuleTake> take;
  };
  bool counted_by_line(const config::StringRule& rule) const { return line_counts_ && line::line_takes(rule); }
  std::optional<std::string> take_from_line(const config::StringRule& rule);
  std::optional<std::string> take_from_file(const config::StringRule& rule);

  Log log_;
  Note note_;
  config::StringRuleSet rules_;
  bool line_counts_ = false;
  const line::LineJob* line_job_ = nullptr;
  std::vector<Pending> pending_;
  // The value being placed, not yet pending.
  std::unique_ptr<rules::RuleTake> placing_;
  // What the running job took: "iSerialNumber.txt: LINE-0008".
  std::vector<std::string> spent_;
};

}  // namespace burnbox::single
