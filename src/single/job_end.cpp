#include "base/clock.h"
#include "base/job_timeline.h"
#include "base/text.h"
#include "config/result_file.h"
#include "config/stress_log.h"
#include "rules/rule_file.h"
#include "single/exit_codes.h"
#include "single/job_runner.h"

// A job's end: its verdict in the window, the result files and the record,
// then a retry or the run's end.
namespace burnbox::single {
namespace {

constexpr uint32_t kRetryMs = 3000;
constexpr uint32_t kSettleMs = 200;
constexpr uint32_t kBeforeVerdictMs = 1000;
constexpr uint32_t kAfterVerdictMs = 100;

}  // namespace

// The job's end keeps its specified pauses (1 s before the verdict, then
// 100 ms twice) on the window's timers: the progress timer stops first, so
// that it does not end the same job twice, and plugging and clicks wait for
// the end (busy, and the window's sequence) as they would behind a window
// that slept.
void SingleJobRunner::complete() {
  view_->kill_timer(timers::kProgress);
  // What the worker does after its done flag is clean-up; it must be over
  // before anything here touches the camera or the image.
  worker_.join();
  take_back_results();
  record_.note_result(worker_.setup(), state_.image.string_block);
  walk_.progress().current_done(reports_.succeeded());
  timeline::ThreadTimeline timed(&record_.timeline());
  timeline::enter(timeline::Phase::kFinish);

  config::write_status_line(" Download Progress end.", host_.record_mode());
  result_line_ = format("%32s,    ", serial_text_.c_str());
  if (state_.last_device) view_->set_enabled(ids::kCameraList, true);
  const bool succeeded = reports_.succeeded();
  after_pause(kBeforeVerdictMs, [this, succeeded] { complete_report(succeeded); });
}

// A pause of the job counts as a specified wait in its timeline and in the
// run's, as a sleep of a thread working for the job does.
void SingleJobRunner::after_pause(uint32_t ms, WindowSequence::Step then) {
  sequence_.after_pause(ms, [this, since = clock::now(), then = std::move(then)] {
    timeline::ThreadTimeline timed(&record_.timeline());
    timeline::note_wait(clock::now() - since);
    then();
  });
}

void SingleJobRunner::complete_report(bool succeeded) {
  timeline::ThreadTimeline timed(&record_.timeline());
  const config::SingleWindowSettings& settings = state_.settings;
  view_->set_progress(ids::kProgress, 100);
  if (succeeded) {
    report_success();
  } else {
    report_failure();
  }

  const camera::CameraIdentity& identity = state_.selection.identity;
  state_.burned_ports.mark({.hub_id = identity.hub_id, .port = identity.port, .device_id = identity.device_id});
  const bool retry = settings.retries.fail_retry == 1 && retry_count_ < settings.retries.retry_times && !succeeded;
  if (retry) {
    host_.log(format("Retry after 3 seconds... (%d/%d) \r\n", retry_count_ + 1, settings.retries.retry_times));
    // A walk retries the camera that failed, not the whole walk.
    walk_.progress().retry_current();
    view_->set_timer(timers::kDispatch, kRetryMs);
  }
  view_->set_enabled(ids::kRework, false);
  after_pause(kAfterVerdictMs, [this, succeeded, retry] {
    host_.show_log();
    after_pause(kAfterVerdictMs, [this, succeeded, retry] { complete_end(succeeded, retry); });
  });
}

void SingleJobRunner::complete_end(bool succeeded, bool retry) {
  timeline::ThreadTimeline timed(&record_.timeline());
  view_->set_timer(timers::kSettle, kSettleMs);
  record_.finish(succeeded, [this, succeeded, retry] {
    if (state_.command_line.message_boxes && state_.command_line.command_line_mode) show_end_box(succeeded);
    go_on_after(succeeded, retry);
  });
}

void SingleJobRunner::report_success() {
  const config::RecordMode mode = host_.record_mode();
  const config::StringRuleSet& s = state_.settings.strings;
  retry_count_ = 0;
  view_->set_text(ids::kPercentText, "100%");
  if (state_.rework) {
    host_.log("Rework complete.\r\n");
    config::write_status_line("Rework complete.", mode);
    result_line_ += "Pass,       0;";
  } else if (state_.settings.burn.burn_sn == 1) {
    host_.log("Download (Change SN) complete.\r\n");
    config::write_status_line("Download (Change SN) complete.", mode);
  } else if (config::rewrites_string(s[config::StringKind::kSerialNumber])) {
    reread_rule(config::StringKind::kSerialNumber);
    host_.log("Download (Change iS) complete.\r\n");
    config::write_status_line("Download (Change iS) complete.", mode);
    config::write_stress_log("Download (Change iS) complete.", mode);
  }
  if (config::rewrites_string(s[config::StringKind::kManufacturer])) {
    reread_rule(config::StringKind::kManufacturer);
    host_.log("Download (Change iM) complete.\r\n");
    config::write_status_line("Download (Change iM) complete.", mode);
  }
  if (config::rewrites_string(s[config::StringKind::kProduct])) {
    reread_rule(config::StringKind::kProduct);
    host_.log("Download (Change iP) complete.\r\n");
    config::write_status_line("Download (Change iP) complete.", mode);
  } else {
    host_.log("Download complete.\r\n\r\n");
    config::write_status_line(" Download complete.", mode);
    result_line_ += "Pass,       0;";
  }
  if (state_.preview_setting == 1) {
    view_->set_enabled(ids::kCameraList, false);
    host_.log("Try to preview camera, please wait...\r\n");
    config::write_status_line(" Try to preview camera.", mode);
  }
  config::write_result_file(true, mode);
  host_.result_written(true);
  host_.show_verdict(true, "");
  state_.exit_code = kExitSuccess;
}

// The first failure text that applies, from the most specific on, gives the
// log line and the exit code.
void SingleJobRunner::report_failure() {
  // What the job logged, before the window adds its own lines.
  const std::string job_lines = state_.log.lines_since(log_from_);
  rule_values_.log_spent();
  const config::RecordMode mode = host_.record_mode();
  const config::StringRuleSet& s = state_.settings.strings;
  const bool rework = state_.rework;
  struct Outcome {
    bool applies;
    const char* text;
    int code;
  };
  const Outcome outcomes[] = {
      {rework, "Rework fail.", kExitReworkFailed},
      {state_.settings.burn.burn_sn == 1, "Download (Change SN) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kManufacturer]), "Download (Change iM) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kProduct]), "Download (Change iP) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kSerialNumber]), "Download (Change iS) fail.", kExitStringFailed},
      {true, "Download fail.", kExitJobFailed}};
  std::string detail;
  for (const Outcome& outcome : outcomes) {
    if (!outcome.applies) continue;
    detail = failure_detail(outcome.text, job_lines);
    host_.log(std::string(outcome.text) + "\r\n");
    const bool plain = outcome.code == kExitJobFailed;
    config::write_status_line(plain ? std::string(" ") + outcome.text : outcome.text, mode);
    if (rework) result_line_ += "Fail,       1;";
    if (plain) result_line_ += "Fail,       2;";
    state_.exit_code = outcome.code;
    walk_.progress().set_current_failure_code(outcome.code);
    break;
  }
  config::write_result_file(false, mode);
  host_.result_written(false);
  host_.show_verdict(false, detail);
}

// Reads a rule's current value again after a success: the value the next
// camera will get (the rule file was advanced before the job).
void SingleJobRunner::reread_rule(config::StringKind kind) {
  if (state_.settings_file.kind == config::kDogwoodIni) return;
  const config::StringRule& rule = state_.settings.strings[kind];
  rules::RuleBuffers buffers;
  std::string value, log;
  if (!rules::load_rule_value(rule.file, buffers, rule.rule_type, 0, value, log)) {
    host_.log(log);
    return;
  }
  constexpr int kControls[] = {ids::kNewManufacturer, ids::kNewProduct, ids::kNewSerial};
  view_->set_text(kControls[static_cast<size_t>(kind)], value);
}

void SingleJobRunner::show_end_box(bool succeeded) {
  const config::SingleWindowSettings& settings = state_.settings;
  const bool rework = state_.rework;
  if (succeeded) {
    view_->message_box(rework ? "Rework complete!" : "Download complete!", "Success", ui::MessageIcon::kInformation);
  } else if (settings.retries.fail_retry == 1 && retry_count_ < settings.retries.retry_times) {
    view_->message_box(result_line_, "Fail", ui::MessageIcon::kError);
  } else if (settings.retries.fail_retry == 1) {
    view_->message_box(format(rework ? "Rework Fail! retry %d times" : "Download Fail! retry %d times", retry_count_),
                       "Fail", ui::MessageIcon::kError);
  } else {
    view_->message_box(rework ? "Rework Fail!" : "Download Fail!", "Fail", ui::MessageIcon::kError);
  }
}

// After a job: count the retry, or end a command-line run once its last
// camera is done.
void SingleJobRunner::go_on_after(bool succeeded, bool retry) {
  const CommandLineState& cmd = state_.command_line;
  const config::SingleWindowSettings& settings = state_.settings;
  walk_.report_end();
  const bool ends_run = cmd.silent_mode || cmd.dump_mode;
  if (retry) {
    ++retry_count_;
  } else if (settings.retries.fail_retry == 1) {
    if (cmd.command_line_mode && ((settings.start.download_all == 1 && state_.last_device) || ends_run)) {
      end_after_last_job();
    } else if (!succeeded) {
      ++retry_count_;
    }
  } else if (cmd.command_line_mode && (state_.last_device || ends_run)) {
    end_after_last_job();
  }
}

// A walk in which a camera failed or was left out has not passed, whatever
// its last job did.
void SingleJobRunner::end_after_last_job() {
  const int exit_code = state_.exit_code;
  const std::optional<int> walk_failure =
      state_.settings.start.download_all == 1 ? walk_.progress().failure_code() : std::nullopt;
  if (walk_failure && exit_code == kExitSuccess) {
    host_.end_process(*walk_failure, "a camera of the walk failed");
    return;
  }
  if (walk_.progress().left_out() && exit_code == kExitSuccess) {
    host_.end_process(kExitNoCamera, "a camera of the walk was left out");
    return;
  }
  host_.end_process(exit_code, "the download failed");
}

}  // namespace burnbox::single
