#include "line/line_job.h"

#include <algorithm>
#include <cstdint>

#include "base/clock.h"
#include "base/discard.h"
#include "line/interrupted_jobs.h"
#include "line/job_id.h"
#include "line/line_connection.h"
#include "line/rule_counter.h"
#include "line/station_process.h"
#include "line/transaction.h"

namespace burnbox::line {
namespace {

// How long a take or a verdict is tried again before the job gives up on
// the server (on the process clock, as every wait of a job), the fewest
// tries whatever the time, and the pause between tries, growing to its cap.
constexpr uint32_t kRetryDeadlineMs = 15000;
constexpr int kFewestTries = 3;
constexpr uint32_t kFirstPauseMs = 100;
constexpr uint32_t kLongestPauseMs = 1000;

// Server answers that say "try again": a serialization failure, a
// deadlock, a lock or statement timeout.
bool transient(const std::string& sqlstate) {
  return sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03" || sqlstate == "57014";
}

std::optional<config::RuleType> type_named(const std::string& name) {
  if (name == "hex") return config::RuleType::kHex;
  if (name == "decimal") return config::RuleType::kDecimal;
  return std::nullopt;
}

// Runs `attempt` until it is done or failed, or the deadline has passed.
template <typename Attempt, typename Result>
bool retry_until_deadline(Attempt attempt, Result done, Result retry) {
  const clock::TimePoint deadline = clock::now() + clock::scaled_ms(kRetryDeadlineMs);
  uint32_t pause_ms = kFirstPauseMs;
  for (int tries = 1;; ++tries) {
    const Result result = attempt();
    if (result == done) return true;
    if (result != retry) return false;
    if (tries >= kFewestTries && clock::now() + clock::scaled_ms(pause_ms) >= deadline) return false;
    clock::sleep_ms(pause_ms);
    pause_ms = std::min(pause_ms * 2, kLongestPauseMs);
  }
}

}  // namespace

LineJob::LineJob(LineSettings settings, std::string job_id)
    : settings_(std::move(settings)), job_id_(job_id.empty() ? make_job_id() : std::move(job_id)) {}

LineJob::~LineJob() = default;

std::optional<std::string> LineJob::value_of(const std::string& rule) const {
  for (const auto& [name, value] : values_) {
    if (name == rule) return value;
  }
  return std::nullopt;
}

bool LineJob::connected(std::string& error) {
  if (connection_ != nullptr && !connection_->broken()) return true;
  connection_ = LineConnection::open(settings_.connection, error);
  return connection_ != nullptr;
}

bool LineJob::take(const std::vector<LineRule>& rules, const std::string& details_json, std::string& error) {
  values_.clear();
  const bool taken =
      retry_until_deadline([&] { return try_take(rules, details_json, error); }, Attempt::kDone, Attempt::kRetry);
  if (!taken) {
    values_.clear();
    return false;
  }
  claim_record();
  return true;
}

// The job's connection holds the job's lock from now on, and the station's
// jobs whose process died are marked. Neither decides the take: a line of
// an older schema has no such functions, and a record left without its
// lock is listed as interrupted only until its verdict comes.
void LineJob::claim_record() {
  for (int tries = 0; tries < 2; ++tries) {
    std::string error;
    if (!connected(error)) continue;
    LineAnswer held = connection_->run("SELECT burnbox.hold_job($1, $2)", {job_id_, this_station_process()});
    if (held.lost) continue;
    if (held.ok()) {
      discard(mark_interrupted_jobs(*connection_, settings_.station, error) >= 0,
              "the marks are tidying: the station marks its dead jobs again at its next take");
    }
    return;
  }
}

LineJob::Attempt LineJob::try_take(const std::vector<LineRule>& rules, const std::string& details_json,
                                   std::string& error) {
  values_.clear();
  if (!connected(error)) return Attempt::kRetry;
  LineConnection& c = *connection_;
  auto failed = [&](const LineAnswer& answer) {
    error = answer.error;
    if (!answer.lost) roll_back(c);
    return answer.lost || transient(answer.sqlstate) ? Attempt::kRetry : Attempt::kFailed;
  };
  if (LineAnswer begin = c.run("BEGIN"); !begin.ok()) return failed(begin);
  for (const LineRule& rule : rules) {
    LineAnswer held =
        c.run("SELECT already, marker, value, rule_type FROM burnbox.begin_take($1, $2)", {job_id_, rule.name});
    if (!held.ok()) return failed(held);
    if (held.rows.text(0, 0) == "t") {
      values_.emplace_back(rule.name, held.rows.text(0, 2));
      continue;
    }
    const std::optional<config::RuleType> type = type_named(held.rows.text(0, 3));
    if (type != rule.type) {
      error = c.name() + ": rule \"" + rule.name + "\" is " + held.rows.text(0, 3) + " on the line but " +
              rule_type_name(rule.type) + " in this station's settings";
      roll_back(c);
      return Attempt::kFailed;
    }
    const CounterStep step = step_counter(rule.name, held.rows.text(0, 1), held.rows.text(0, 2), rule.type);
    if (!step.error.empty()) {
      error = c.name() + ": " + step.error;
      roll_back(c);
      return Attempt::kFailed;
    }
    LineAnswer given = c.run("SELECT burnbox.commit_take($1, $2, $3, $4, $5, $6::jsonb)",
                             {job_id_, rule.name, settings_.station, step.value, step.next, details_json});
    if (!given.ok()) return failed(given);
    values_.emplace_back(rule.name, step.value);
  }
  if (lose_commit_answer_) {
    lose_commit_answer_ = false;
    c.send_and_drop("COMMIT");
    error = c.name() + ": the answer to COMMIT was lost";
    return Attempt::kRetry;
  }
  if (LineAnswer commit = c.run("COMMIT"); !commit.ok()) return failed(commit);
  return Attempt::kDone;
}

bool LineJob::finish(const std::string& verdict, std::optional<int> exit_code, const std::string& details_json,
                     std::string& error) {
  return retry_until_deadline([&] { return try_finish(verdict, exit_code, details_json, error); }, Attempt::kDone,
                              Attempt::kRetry);
}

LineJob::Attempt LineJob::try_finish(const std::string& verdict, std::optional<int> exit_code,
                                     const std::string& details_json, std::string& error) {
  if (!connected(error)) return Attempt::kRetry;
  const Parameter code = exit_code ? Parameter(std::to_string(*exit_code)) : std::nullopt;
  LineAnswer answer =
      connection_->run("SELECT burnbox.finish_burn($1, $2, $3, $4::jsonb)", {job_id_, verdict, code, details_json});
  if (answer.ok()) return Attempt::kDone;
  error = answer.error;
  return answer.lost || transient(answer.sqlstate) ? Attempt::kRetry : Attempt::kFailed;
}

}  // namespace burnbox::line
