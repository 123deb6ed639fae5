// A line station's multi-camera batch: each port takes its own values from
// the line's counters, with its own record there, before its image is
// prepared; a port whose take is not confirmed is not burned.
#include <algorithm>

#include "base/text.h"
#include "history/history_store.h"
#include "history/record_job.h"
#include "history/record_json.h"
#include "line/verdict_delivery.h"
#include "multi/batch_runner.h"

namespace burnbox::multi {

// On the supervisor's thread: the server may be slow or gone.
bool BatchRunner::take_port_line_values(int row) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  job.line_job.reset();
  if (!line_settings_.settings) return true;
  const std::string camera_no = format("Camera No. %.2d: ", row + 1);
  if (!line_settings_.error.empty()) {
    window_.log(camera_no + line_settings_.error + "\r\n");
    return false;
  }
  std::vector<line::LineRule> rules;
  for (const config::StringRule& rule : settings_.strings.rules) {
    if (!line::line_takes(rule)) continue;
    const std::string name = line::line_rule_name(rule);
    if (std::none_of(rules.begin(), rules.end(), [&](const line::LineRule& r) { return r.name == name; }))
      rules.push_back({.name = name, .type = rule.rule_type});
  }
  if (rules.empty()) return true;
  auto taken = std::make_unique<line::LineJob>(*line_settings_.settings);
  std::string error;
  const std::string details = history::json_line({{"port_row", row + 1}});
  if (!taken->take(rules, details, error)) {
    window_.log(camera_no + "No value could be taken from the line: " + error + "\r\n");
    return false;
  }
  job.line_job = std::move(taken);
  // The server answers: verdicts it could not take before go now.
  if (std::shared_ptr<history::HistoryStore> store = history::station_history(error); store != nullptr)
    (void)line::send_queued_verdicts(*line_settings_.settings, *store, error);
  return true;
}

// On the supervisor's thread, with the port's record complete.
void BatchRunner::send_port_verdict(int row, bool passed) {
  PortJob& job = ports_.jobs[static_cast<size_t>(row)];
  if (job.line_job == nullptr) return;
  std::unique_ptr<line::LineJob> taken = std::move(job.line_job);
  const std::string details = history::json_line(history::record_json(job.record.record()));
  std::string error;
  std::shared_ptr<history::HistoryStore> store = history::station_history(error);
  std::string said;
  if (store != nullptr) {
    said = line::deliver_verdict(*taken, passed ? "pass" : "fail", std::nullopt, details, *store);
  } else if (!taken->finish(passed ? "pass" : "fail", std::nullopt, details, error)) {
    said = "The verdict of line job " + taken->job_id() + " could not be sent nor kept: " + error;
  }
  if (!said.empty()) window_.log(format("Camera No. %.2d: ", row + 1) + said + "\r\n");
}

}  // namespace burnbox::multi
