#include "single/job_line_take.h"

#include <algorithm>

#include "history/history_store.h"
#include "history/record_job.h"
#include "history/record_json.h"
#include "line/serial_reuse.h"
#include "line/verdict_delivery.h"

namespace burnbox::single {

void JobLineTake::read_settings(const std::filesystem::path& settings_file) {
  settings_ = line::read_line_settings(settings_file);
}

JobLineTake::Request JobLineTake::request(const config::StringRuleSet& rules,
                                          const camera::CameraIdentity& camera) const {
  Request request;
  if (!settings_.settings) return request;
  for (config::StringKind kind : config::kStringProcessingOrder) {
    const config::StringRule& rule = rules[kind];
    if (!line::line_takes(rule)) continue;
    const std::string name = line::line_rule_name(rule);
    if (std::none_of(request.rules.begin(), request.rules.end(),
                     [&](const line::LineRule& r) { return r.name == name; }))
      request.rules.push_back({.name = name, .type = rule.rule_type});
  }
  request.details_json =
      history::json_line({{"hub", camera.hub_id}, {"port", camera.port}, {"device_id", camera.device_id}});
  return request;
}

std::string JobLineTake::take(const Request& request) {
  job_.reset();
  if (!settings_.settings) return {};
  if (!settings_.error.empty()) return settings_.error;
  if (request.rules.empty()) return {};
  auto job = std::make_unique<line::LineJob>(*settings_.settings);
  std::string error;
  if (!job->take(request.rules, request.details_json, error)) return error;
  job_ = std::move(job);
  // The server answers: verdicts it could not take before go now.
  if (std::shared_ptr<history::HistoryStore> store = history::station_history(error); store != nullptr)
    (void)line::send_queued_verdicts(*settings_.settings, *store, error);
  return {};
}

JobLineTake::Finished JobLineTake::finish(bool succeeded, int exit_code, const history::BurnRecord& record) {
  if (job_ == nullptr) return {};
  std::unique_ptr<line::LineJob> job = std::move(job_);
  Finished finished;
  std::string error;
  const std::string details = history::json_line(history::record_json(record));
  std::shared_ptr<history::HistoryStore> store = history::station_history(error);
  if (store == nullptr) {
    if (!job->finish(succeeded ? "pass" : "fail", exit_code, details, error))
      finished.error = "The verdict of line job " + job->job_id() + " could not be sent nor kept: " + error;
  } else {
    finished.error = line::deliver_verdict(*job, succeeded ? "pass" : "fail", exit_code, details, *store);
  }
  finished.reuse_warning = line::line_serial_reuse_warning(settings_.settings, job->job_id(), record);
  return finished;
}

void JobLineTake::abandon() {
  if (job_ == nullptr) return;
  join();
  worker_ = std::thread([job = std::move(job_)] {
    std::string error;
    if (std::shared_ptr<history::HistoryStore> store = history::station_history(error); store != nullptr) {
      (void)line::deliver_verdict(*job, "abandoned", std::nullopt, "{}", *store);
    } else {
      (void)job->finish("abandoned", std::nullopt, "{}", error);
    }
  });
}

void JobLineTake::join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace burnbox::single
