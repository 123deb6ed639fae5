// A station of a line takes the values of its counting rules from the
// line's server instead of its rule files: in one transaction with the
// job's record on the line, before the image is prepared, so that a take
// that is not confirmed refuses the job before anything reaches the camera.
#include <algorithm>

#include "config/burn_log.h"
#include "history/history_store.h"
#include "history/record_job.h"
#include "history/record_json.h"
#include "line/verdict_delivery.h"
#include "single/exit_codes.h"
#include "single/single_window.h"

namespace burnbox::single {

// On the window's thread: what the job takes from the line and what its
// record there starts with.
SingleWindow::LineTakeRequest SingleWindow::line_take_request() const {
  LineTakeRequest request;
  if (!line_settings_.settings) return request;
  for (config::StringKind kind : config::kStringProcessingOrder) {
    const config::StringRule& rule = settings_.strings[kind];
    if (!line::line_takes(rule)) continue;
    const std::string name = line::line_rule_name(rule);
    if (std::none_of(request.rules.begin(), request.rules.end(),
                     [&](const line::LineRule& r) { return r.name == name; }))
      request.rules.push_back({.name = name, .type = rule.rule_type});
  }
  request.details_json =
      history::json_line({{"hub", identity_.hub_id}, {"port", identity_.port}, {"device_id", identity_.device_id}});
  return request;
}

// On a worker: the server may be slow or gone.
std::string SingleWindow::take_line_values(const LineTakeRequest& request) {
  line_job_.reset();
  if (!line_settings_.settings) return {};
  if (!line_settings_.error.empty()) return line_settings_.error;
  if (request.rules.empty()) return {};
  auto job = std::make_unique<line::LineJob>(*line_settings_.settings);
  std::string error;
  if (!job->take(request.rules, request.details_json, error)) return error;
  line_job_ = std::move(job);
  // The server answers: verdicts it could not take before go now.
  if (std::shared_ptr<history::HistoryStore> store = history::station_history(error); store != nullptr)
    (void)line::send_queued_verdicts(*line_settings_.settings, *store, error);
  return {};
}

// As a rule file that cannot be read: the job is refused with nothing
// written, the server named.
void SingleWindow::refuse_line_take(const std::string& cause) {
  const std::string text = "No value could be taken from the line: " + cause;
  append_log(text + "\r\n");
  config::write_burn_log("  " + text);
  show_job_refused(text);
  refuse_in_command_line(kExitNoImage, text);
}

// On a worker, with the job's record complete.
std::string SingleWindow::finish_line_job(bool succeeded) {
  if (line_job_ == nullptr) return {};
  std::unique_ptr<line::LineJob> job = std::move(line_job_);
  std::string error;
  const std::string details = history::json_line(history::record_json(job_record_.record()));
  std::shared_ptr<history::HistoryStore> store = history::station_history(error);
  if (store == nullptr) {
    if (job->finish(succeeded ? "pass" : "fail", exit_code_.load(), details, error)) return {};
    return "The verdict of line job " + job->job_id() + " could not be sent nor kept: " + error;
  }
  return line::deliver_verdict(*job, succeeded ? "pass" : "fail", exit_code_.load(), details, *store);
}

// The job took its values and then did not start: its record on the line
// says so, and the values it took are explained.
void SingleWindow::abandon_line_job() {
  if (line_job_ == nullptr) return;
  rule_values_.log_spent();
  if (line_worker_.joinable()) line_worker_.join();
  line_worker_ = std::thread([job = std::move(line_job_)] {
    std::string error;
    if (std::shared_ptr<history::HistoryStore> store = history::station_history(error); store != nullptr) {
      (void)line::deliver_verdict(*job, "abandoned", std::nullopt, "{}", *store);
    } else {
      (void)job->finish("abandoned", std::nullopt, "{}", error);
    }
  });
}

}  // namespace burnbox::single
