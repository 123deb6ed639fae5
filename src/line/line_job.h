#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/string_rule_set.h"
#include "line/line_settings.h"

// One job's part on the line: the values it takes from the line's counters,
// in one transaction with the job's record, and the job's verdict.
//
//   LineJob job(settings);
//   if (!job.take(rules, details, error)) ...   // refuse the job: nothing taken
//   patch_image(*job.value_of("iSerialNumber.txt"));
//   job.finish("pass", 0, details, error);
namespace burnbox::line {

class LineConnection;

struct LineRule {
  std::string name;  // the counter's rule
  config::RuleType type = config::RuleType::kHex;
};

class LineJob {
 public:
  explicit LineJob(LineSettings settings, std::string job_id = {});
  ~LineJob();
  LineJob(const LineJob&) = delete;
  LineJob& operator=(const LineJob&) = delete;

  const std::string& job_id() const { return job_id_; }
  const LineSettings& settings() const { return settings_; }

  // Takes a value of every rule and opens the job's record, all or nothing.
  // An answer that is lost (connection broken, no answer in time) or a
  // counter held by another job past the lock timeout is tried again with
  // the same job id until a deadline: a take that committed is found and
  // handed back, never taken twice. False with the reason, naming the
  // server, when the take is not confirmed; nothing is then taken. Once
  // taken, the job's connection stays open while this object lives, which tells
  // the line that the job's process still runs it; the station's earlier
  // jobs whose process died are then marked interrupted.
  bool take(const std::vector<LineRule>& rules, const std::string& details_json, std::string& error);
  const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }
  std::optional<std::string> value_of(const std::string& rule) const;

  // Gives the record its verdict ("pass", "fail" or "abandoned") and the
  // job's details. Retried like a take; false with the reason when the
  // server did not confirm it.
  bool finish(const std::string& verdict, std::optional<int> exit_code, const std::string& details_json,
              std::string& error);

  // For tests: the first COMMIT of a take is sent and its answer never read.
  void lose_first_commit_answer() { lose_commit_answer_ = true; }

 private:
  enum class Attempt { kDone, kRetry, kFailed };
  bool connected(std::string& error);
  void claim_record();
  Attempt try_take(const std::vector<LineRule>& rules, const std::string& details_json, std::string& error);
  Attempt try_finish(const std::string& verdict, std::optional<int> exit_code, const std::string& details_json,
                     std::string& error);

  LineSettings settings_;
  std::string job_id_;
  std::unique_ptr<LineConnection> connection_;
  std::vector<std::pair<std::string, std::string>> values_;
  bool lose_commit_answer_ = false;
};

}  // namespace burnbox::line
