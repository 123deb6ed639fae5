#include <algorithm>
#include <chrono>
#include <ctime>

#include "base/clock.h"
#include "base/job_timeline.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/firmware_protection.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "config/result_file.h"
#include "config/stress_log.h"
#include "flash/command_table_loader.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "image/image_fits_camera.h"
#include "rules/rule_file.h"
#include "rules/rule_file_lock.h"
#include "single/exit_codes.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kDispatchMs = 200;
constexpr uint32_t kWalkPollMs = 500;
constexpr uint32_t kRetryMs = 3000;
constexpr uint32_t kProgressMs = 100;
constexpr uint32_t kSettleMs = 200;
constexpr uint32_t kJobStartPauseMs = 100;
constexpr uint32_t kBeforeVerdictMs = 1000;
constexpr uint32_t kAfterVerdictMs = 100;
constexpr uint32_t kFlashInfoPolls = 30;
constexpr uint32_t kFlashInfoPollMs = 100;
constexpr size_t kSerialTextChars = 32;

bool takes_rule_values(const config::StringRuleSet& rules) {
  return std::any_of(config::kStringProcessingOrder.begin(), config::kStringProcessingOrder.end(),
                     [&](config::StringKind kind) { return config::rewrites_string(rules[kind]); });
}

int64_t wall_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

void SingleWindow::download_all() {
  if (ended_) return;
  if (stress_.under_way()) {
    window_->set_text(ids::kDownload, "Canceling.");
    window_->set_enabled(ids::kDownload, false);
    stress_.cancel();
    return;
  }
  // A dump drives the camera from its own thread; a job must not join in.
  if (selection_.camera == nullptr || dump_running_) return;
  // The camera is driven by one thread at a time: the family 'l' flash read
  // beside the window ends first, waited for without holding the window.
  if (!flash_head_read_.ready()) {
    wait_for_flash_info(AfterFlashInfo::kDownloadAll);
    return;
  }
  flash_head_read_.finish();
  WindowCamera& cam = *selection_.camera;
  flash::XuLink& link = cam.link();
  if (settings_.flash.sf_type == 0) flash_type_ = flash::detect_flash_type(link, cam.state());
  if (flash_type_ == flash::kFlashTypeUnknown && settings_.burn.is_mcm == 0) {
    if (settings_.flash.enable_extension == 1 &&
        flash::set_flash_type({link, cam.state(), flash::kFlashTypeCustom}) == kOk) {
      flash_type_ = flash::kFlashTypeCustom;
    } else if (window_->message_box("Unknown flash type!\nDo you really want to download?", "Warning",
                                    ui::MessageIcon::kWarning, ui::MessageButtons::kYesNo) != ui::Answer::kYes) {
      if (cmd_.command_line_mode) end_process(kExitUnknownFlash, "Unknown flash type, download refused");
      return;
    } else {
      job_flash_type_ = flash::FlashType{};
    }
  }
  if (camera::is_firmware_protected(cam.channel())) {
    append_log("\r\n *** This device is protected *** \r\n");
    // Unattended, nobody would ever see the refusal.
    if (cmd_.command_line_mode) {
      config::write_status_line(" This device is protected.", record_mode());
      end_process(kExitJobFailed, "This device is protected.");
    }
    return;
  }
  if (settings_.start.download_all == 1) {
    last_device_ = false;
    window_->select_row(ids::kCameraList, 0);
    select_camera_then([this] { start_download_all(); });
    return;
  }
  last_device_ = true;
  start_download_all();
}

void SingleWindow::start_download_all() {
  stress_.reset();
  if (window_->checked(ids::kStressCheck) && !stress_.set_up()) return;
  start_walk();
  command_line_start_ = false;
  window_->set_timer(timers::kDispatch, kDispatchMs);
}

void SingleWindow::start_walk() {
  std::vector<HubPort> listed;
  for (auto& cam : cameras_) {
    camera::CameraIdentity id;
    if (cam->opened() && cam->cam->read_identity(id) == kOk) listed.push_back({.hub_id = id.hub_id, .port = id.port});
  }
  walk_.start(std::move(listed));
}

void SingleWindow::on_dispatch_timer() {
  window_->kill_timer(timers::kDispatch);
  // A job that has ended is settled first (its rebuild of the list), even
  // when a slow machine lets a retry fall due before that. Its camera's lock
  // is held from its start until it has settled: a retry due in the pauses
  // after the verdict, before the settle timer runs, would find the camera
  // held and refuse it as another process's.
  if (window_->timer_running(timers::kSettle) || job_.running() || job_camera_lock_) {
    window_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  if (command_line_start_) {
    command_line_start_ = false;
    if (settings_.start.download_all != 1 || !walk_.progress().walking()) {
      download_all();
      return;
    }
  }
  if (window_->checked(ids::kStressCheck)) {
    stress_.on_tick();
    return;
  }
  if (settings_.start.download_all == 0) {
    start_job();
    return;
  }
  if (!idle_) {
    window_->set_timer(timers::kDispatch, kWalkPollMs);
    return;
  }
  walk_.next();
}

// The row of the camera plugged into this hub port, -1 when none is.
int SingleWindow::walk_row(const HubPort& where) const {
  return first_row_where(
      [&](const camera::CameraIdentity& id) { return id.hub_id == where.hub_id && id.port == where.port; });
}

BurnMode SingleWindow::burn_mode() const {
  const config::StringRuleSet& s = settings_.strings;
  if (settings_.burn.burn_sn == 1 || config::rewrites_string(s[config::StringKind::kProduct]) ||
      config::rewrites_string(s[config::StringKind::kManufacturer]) ||
      config::rewrites_string(s[config::StringKind::kSerialNumber])) {
    return BurnMode::kChangeStrings;
  }
  return rework_ ? BurnMode::kRework : BurnMode::kDownload;
}

// A refusal before the job in command-line mode ends the process, so that
// an unattended station never waits on a camera it will not program.
void SingleWindow::refuse_in_command_line(int code, const std::string& reason) {
  if (cmd_.command_line_mode) end_process(code, reason);
}

bool SingleWindow::check_pid_vid() {
  config::write_burn_log(
      format("Device VID:0x%04x  PID:0x%04x  SN:%su.", selection_.vid, selection_.pid, serial_text_.c_str()));
  if (selection_.pid == image_.pid && selection_.vid == image_.vid) return true;
  std::string text = "Please check pid/vid !\r\n Device PID\t | Device VID\r\n";
  text += format(" 0x%04x \t\t | 0x%04x \r\n", selection_.pid, selection_.vid);
  text += "------------------------------------ \r\n File PID\t\t | File VID\r\n";
  if (image_.pid != selection_.pid && image_.vid != selection_.vid) {
    text += format(" 0x%04x (x)\t | 0x%04x (x)", image_.pid, image_.vid);
  } else if (image_.pid != selection_.pid) {
    text += format(" 0x%04x (x)\t | 0x%04x    ", image_.pid, image_.vid);
  } else {
    text += format(" 0x%04x \t\t | 0x%04x (x)", image_.pid, image_.vid);
  }
  text += "\r\n";
  config::write_burn_log(text);
  if (cmd_.command_line_mode) {
    config::write_burn_log(text);
    if (cmd_.message_boxes) window_->message_box(text, "Error", ui::MessageIcon::kError);
    end_process(kExitDeviceNotMatch, "Please check pid/vid !");
    return false;
  }
  append_log(text);
  window_->message_box(text, "Error", ui::MessageIcon::kError);
  give_job_verdict(false, "Please check pid/vid !");
  return false;
}

int SingleWindow::start_job() {
  if (ended_) return kExitJobFailed;
  if (job_.running()) return kExitJobRunning;  // one job at a time
  burned_image_.clear();
  job_start_time_ = wall_seconds();
  job_record_.start(cmd_.command_line_mode, image_.path);
  timeline::ThreadTimeline timed(&job_record_.timeline());
  append_log("\r\n\tStart Downloading device \r\n");
  if (!selection_.device_matched) {
    append_log("\r\n *** Device not match.\r\n");
    if (!cmd_.command_line_mode) return kExitDeviceNotMatch;
    if (cmd_.message_boxes) window_->message_box("Device not match.", "Error", ui::MessageIcon::kError);
    config::write_status_line("Device not match.", record_mode());
    end_process(kExitDeviceNotMatch, "Device not match.");
    return kExitDeviceNotMatch;
  }
  if (selection_.camera == nullptr) {
    append_log("\r\n *** Device not found! ***\r\n\r\n");
    if (settings_.retries.fail_retry == 1 && retry_count_ < settings_.retries.retry_times && !job_succeeded_) {
      append_log(format("Retry after 3 seconds... (%d/%d) \r\n", retry_count_ + 1, settings_.retries.retry_times));
      window_->set_timer(timers::kDispatch, kRetryMs);
    } else if (cmd_.silent_mode || cmd_.dump_mode) {
      end_process(kExitNoCamera, "Device not found!");
    }
    return kExitNoCamera;
  }
  WindowCamera& cam = *selection_.camera;
  config::write_burn_log(" click download.");
  std::string text;
  if (settings_.strings.swap_imis != 0) {
    // A string that was not read stays empty in the log.
    (void)cam.cam->read_current_serial(&text);
  } else {
    (void)cam.cam->read_current_manufacturer(&text);
  }
  serial_text_ = text.substr(0, kSerialTextChars);
  if (rework_ && settings_.burn.check_pid_vid == 1 && !check_pid_vid()) return kExitDeviceNotMatch;
  if (!image_.loaded) {
    window_->message_box("Please load file first!", "Error", ui::MessageIcon::kError);
    const std::string missing = image_.path.empty() ? cmd_.image_argument : image_.path;
    refuse_in_command_line(kExitNoImage, "Please load file first! (\"" + missing + "\" not loaded)");
    return kExitNoImage;
  }
  const image::ImageCode code =
      image_.code == image::ImageCode::kN && image_.file.bytes.size() == 0x20000 ? image::ImageCode::kJ : image_.code;
  image_.fits_camera = image::image_fits_camera(code, image_.file.bytes, family_code_);
  if (!image_.fits_camera) {
    config::write_burn_log("it seems bin file not match IC");
    if (window_->message_box("It seems that the bincode is NOT for the IC\nDo you really want to download?", "Warning",
                             ui::MessageIcon::kWarning, ui::MessageButtons::kYesNo) != ui::Answer::kYes) {
      append_log("\"" + image_.path + "\" is not for this camera's chip.\r\n");
      refuse_in_command_line(kExitNoImage, "\"" + image_.path + "\" is not for this camera's chip.");
      return kExitNoImage;
    }
  }
  if (camera::has_parallel_flash(family_code_) && !flash_head_read_.ready()) {
    wait_for_flash_info(AfterFlashInfo::kContinueJob);
    return kJobWaits;
  }
  if (settings_.burn.is_mcm != 1 && takes_rule_values(settings_.strings)) {
    continue_job_when_rules_free();
    return kJobWaits;
  }
  return continue_job();
}

// The values are taken with their files locked (another station may hold
// one for as long as its own job's start takes); the wait for the lock runs
// on a worker, which takes and drops it. Another station that takes it again
// before this one only makes the take wait as long as its own start.
void SingleWindow::continue_job_when_rules_free() {
  std::vector<std::string> files;
  for (config::StringKind kind : config::kStringProcessingOrder) {
    const config::StringRule& rule = settings_.strings[kind];
    if (config::rewrites_string(rule) && std::find(files.begin(), files.end(), rule.file) == files.end())
      files.push_back(rule.file);
  }
  sequence_.after_work(
      [this, files, line_request = line_take_.request(settings_.strings, selection_.identity)]() -> Step {
        for (const std::string& file : files) rules::RuleFileLock probe(file);
        const std::string line_refusal = line_take_.take(line_request);
        return [this, line_refusal] {
          if (!line_refusal.empty()) {
            refuse_line_take(line_refusal);
            walk_.job_refused();
          } else if (continue_job() != kExitSuccess) {
            abandon_line_job();
            walk_.job_refused();
          }
        };
      });
}

// Polls the family 'l' flash read every 100 ms, 30 times at most, on a
// timer of the window; then goes on with what waited for it.
void SingleWindow::wait_for_flash_info(AfterFlashInfo then) {
  after_flash_info_ = then;
  flash_info_polls_ = 0;
  window_->set_timer(timers::kFlashInfoWait, kFlashInfoPollMs);
}

void SingleWindow::on_flash_info_timer() {
  if (!flash_head_read_.ready() && ++flash_info_polls_ < kFlashInfoPolls) return;
  window_->kill_timer(timers::kFlashInfoWait);
  if (!flash_head_read_.ready()) {
    append_log("\r\n Internal Error, cannot get SF information.\r\n\r\n");
    give_job_verdict(false, "Internal Error, cannot get SF information.");
    refuse_in_command_line(kExitFlashInfoLate, "Internal Error, cannot get SF information.");
    if (after_flash_info_ == AfterFlashInfo::kContinueJob) walk_.job_refused();
    return;
  }
  if (after_flash_info_ == AfterFlashInfo::kDownloadAll) {
    download_all();
  } else if (settings_.burn.is_mcm != 1 && takes_rule_values(settings_.strings)) {
    continue_job_when_rules_free();
  } else if (continue_job() != kExitSuccess) {
    walk_.job_refused();
  }
}

// The rest of a job's start, once the camera is the window's alone.
int SingleWindow::continue_job() {
  if (ended_) return kExitJobFailed;
  if (selection_.camera == nullptr) return kExitNoCamera;  // the list was rebuilt meanwhile
  WindowCamera& cam = *selection_.camera;
  flash_head_read_.finish();
  const size_t logged = log_text().size();
  // Values taken for the image and not spent when the job does not start
  // go back: their files stay as they were.
  struct DropUnspent {
    JobRuleValues& values;
    ~DropUnspent() { values.drop_unspent(); }
  } drop_unspent{rule_values_};
  rule_values_.forget_spent();
  // Taken before any rule value: a camera another process burns uses up none.
  if (!take_job_camera_lock()) return kExitNoCamera;
  // A job refused from here on lets the camera go again.
  struct ReleaseUnlessBegun {
    std::optional<platform::CameraLock>& lock;
    bool begun = false;
    ~ReleaseUnlessBegun() {
      if (!begun) lock.reset();
    }
  } release_unless_begun{job_camera_lock_};
  if (settings_.burn.is_mcm != 1 && !prepare_image()) return refuse_unparsed_image(logged);
  announce_burn_mode();
  if (const int refused = refuse_unready_camera(cam); refused != kExitSuccess) return refused;
  if (!rule_values_.spend()) {
    const std::string cause = log_lines_since(logged);
    config::write_burn_log("  " + cause);
    show_job_refused("A rule file could not be advanced\n" + cause);
    refuse_in_command_line(kExitNoImage, "a rule file could not be advanced: " + cause);
    return kExitNoImage;
  }
  release_unless_begun.begun = true;
  begin_job();
  return kExitSuccess;
}

// The log box has the cause; the log files and the run's end line get it
// too, so that a script's log says what to mend.
int SingleWindow::refuse_unparsed_image(size_t logged) {
  const std::string cause = log_lines_since(logged);
  if (!cause.empty()) config::write_burn_log("  " + cause);
  append_log("Binary file parse Fail\r\n");
  config::write_burn_log("  Binary file parse Fail.");
  show_job_refused(cause.empty() ? "Binary file parse Fail" : "Binary file parse Fail\n" + cause);
  refuse_in_command_line(kExitNoImage, cause.empty() ? "Binary file parse Fail" : "Binary file parse Fail: " + cause);
  return kExitNoImage;
}

void SingleWindow::announce_burn_mode() {
  const BurnMode mode = burn_mode();
  append_log(std::string(start_text(mode)));
  if (!burn_log_start_text(mode).empty()) config::write_burn_log(burn_log_start_text(mode));
  if (preview_setting_ == 1) {
    window_->set_visible(ids::kPreviewLabel, false);
    window_->set_visible(ids::kLog, true);
    stop_preview();
  }
}

// A camera that streams video, or whose driver connection failed when it
// was opened, is not burned.
int SingleWindow::refuse_unready_camera(WindowCamera& cam) {
  uint8_t streaming = 0;
  // A failed read leaves 0: not streaming.
  (void)cam.cam->read_register(camera::reg::kStreamingState, streaming);
  if (streaming > camera::reg::kStreamingThreshold) {
    append_log("\r\n Fail, please stop preview first.");
    config::write_burn_log("   Fail, stop preview first.");
    config::write_status_line(" Fail, stop preview first.", record_mode());
    if (cmd_.silent_mode) end_process(kExitStreaming, "Fail, stop preview first.");
    return kExitStreaming;
  }
  if (last_camera_status_ != kOk) {
    append_log("Driver Connection Fail\r\n");
    config::write_burn_log("  Driver Connect Fail.");
    show_job_refused("Driver Connection Fail");
    if (cmd_.silent_mode || cmd_.dump_mode) end_process(kExitJobFailed, "Driver Connect Fail.");
    return kExitDriverFail;
  }
  return kExitSuccess;
}

void SingleWindow::show_job_refused(const std::string& cause) { give_job_verdict(false, cause); }

void SingleWindow::begin_job() {
  show_log();
  // The last job's verdict, and the preview's after it, are not this one's.
  clear_job_verdict();
  job_log_from_ = log_text().size();
  status_state_ = kStateRunning;
  show_status(pictures::kRunning);
  idle_ = false;
  // Plug handling must leave the cameras alone from now on, not only once
  // the worker has begun: a rebuild due now would free the camera under it.
  busy_ = true;
  // A rebuild that plugging had asked for waits for the one after the job.
  window_->kill_timer(timers::kArrival);
  window_->kill_timer(timers::kRemoval);
  job_succeeded_ = false;
  after_job_pause(kJobStartPauseMs, [this] { start_job_worker(); });
}

void SingleWindow::start_job_worker() {
  job_.join();
  job_record_.note_camera(selection_, family_code_, flash_type_,
                          {.manufacturer = window_->text(ids::kCurManufacturer),
                           .product = window_->text(ids::kCurProduct),
                           .serial = window_->text(ids::kCurSerial)},
                          image_);
  job_record_.open([this] { run_job_worker(); });
}

void SingleWindow::run_job_worker() {
  // The worker books its phases and sleeps on the job's timeline as well as
  // on the run's.
  timeline::ThreadTimeline timed(&job_record_.timeline());
  job_.start(job_setup(), *this);
  for (int id : {ids::kDownload, ids::kPreview, ids::kRework, ids::kCameraList, ids::kDump}) {
    window_->set_enabled(id, false);
  }
  window_->set_progress(ids::kProgress, 0);
  window_->set_timer(timers::kProgress, kProgressMs);
}

void SingleWindow::on_progress_timer() {
  if (!job_.done()) {
    const int percent = job_.percentage();
    window_->set_progress(ids::kProgress, percent);
    window_->set_text(ids::kPercentText, format("%d%%", percent));
    if (percent > 70 && percent < 80) show_status(pictures::kCountThree);
    if (percent > 80 && percent < 90) show_status(pictures::kCountTwo);
    if (percent > 90 && percent < 100) show_status(pictures::kCountOne);
    busy_ = true;
    return;
  }
  complete_job();
}

// Reads a rule's current value again after a success: the value the next
// camera will get (the rule file was advanced before the job).
void SingleWindow::reread_rule(config::StringKind kind) {
  if (settings_file_.kind == config::kDogwoodIni) return;
  const config::StringRule& rule = settings_.strings[kind];
  rules::RuleBuffers buffers;
  std::string value, log;
  if (!rules::load_rule_value(rule.file, buffers, rule.rule_type, 0, value, log)) {
    append_log(log);
    return;
  }
  constexpr int kControls[] = {ids::kNewManufacturer, ids::kNewProduct, ids::kNewSerial};
  window_->set_text(kControls[static_cast<size_t>(kind)], value);
}

// The job's end keeps its specified pauses (1 s before the verdict, then
// 100 ms twice) on the window's timers: the progress timer stops first, so
// that it does not end the same job twice, and plugging and clicks wait for
// the end (busy, and the window's sequence) as they would behind a window
// that slept.
void SingleWindow::complete_job() {
  window_->kill_timer(timers::kProgress);
  // What the worker does after its done flag is clean-up; it must be over
  // before anything here touches the camera or the image.
  job_.join();
  take_back_job_results();
  job_record_.note_result(job_.setup(), image_.string_block);
  walk_.progress().current_done(job_succeeded_);
  timeline::ThreadTimeline timed(&job_record_.timeline());
  timeline::enter(timeline::Phase::kFinish);

  config::write_status_line(" Download Progress end.", record_mode());
  result_line_ = format("%32s,    ", serial_text_.c_str());
  if (last_device_) window_->set_enabled(ids::kCameraList, true);
  const bool succeeded = job_succeeded_;
  after_job_pause(kBeforeVerdictMs, [this, succeeded] { complete_job_report(succeeded); });
}

// A pause of the job counts as a specified wait in its timeline and in the
// run's, as a sleep of a thread working for the job does.
void SingleWindow::after_job_pause(uint32_t ms, Step then) {
  sequence_.after_pause(ms, [this, since = clock::now(), then = std::move(then)] {
    timeline::ThreadTimeline timed(&job_record_.timeline());
    timeline::note_wait(clock::now() - since);
    then();
  });
}

void SingleWindow::complete_job_report(bool succeeded) {
  timeline::ThreadTimeline timed(&job_record_.timeline());
  window_->set_progress(ids::kProgress, 100);
  if (succeeded) {
    report_job_success();
  } else {
    report_job_failure();
  }

  burned_ports_.mark({.hub_id = selection_.identity.hub_id,
                      .port = selection_.identity.port,
                      .device_id = selection_.identity.device_id});
  const bool retry = settings_.retries.fail_retry == 1 && retry_count_ < settings_.retries.retry_times && !succeeded;
  if (retry) {
    append_log(format("Retry after 3 seconds... (%d/%d) \r\n", retry_count_ + 1, settings_.retries.retry_times));
    // A walk retries the camera that failed, not the whole walk.
    walk_.progress().retry_current();
    window_->set_timer(timers::kDispatch, kRetryMs);
  }
  window_->set_enabled(ids::kRework, false);
  after_job_pause(kAfterVerdictMs, [this, succeeded, retry] {
    show_log();
    after_job_pause(kAfterVerdictMs, [this, succeeded, retry] { complete_job_end(succeeded, retry); });
  });
}

void SingleWindow::complete_job_end(bool succeeded, bool retry) {
  timeline::ThreadTimeline timed(&job_record_.timeline());
  window_->set_timer(timers::kSettle, kSettleMs);
  job_record_.finish(succeeded, [this, succeeded, retry] {
    if (cmd_.message_boxes && cmd_.command_line_mode) show_job_end_box(succeeded);
    go_on_after_job(succeeded, retry);
  });
}

void SingleWindow::report_job_success() {
  const config::RecordMode mode = record_mode();
  const config::StringRuleSet& s = settings_.strings;
  retry_count_ = 0;
  window_->set_text(ids::kPercentText, "100%");
  if (rework_) {
    append_log("Rework complete.\r\n");
    config::write_status_line("Rework complete.", mode);
    result_line_ += "Pass,       0;";
  } else if (settings_.burn.burn_sn == 1) {
    append_log("Download (Change SN) complete.\r\n");
    config::write_status_line("Download (Change SN) complete.", mode);
  } else if (config::rewrites_string(s[config::StringKind::kSerialNumber])) {
    reread_rule(config::StringKind::kSerialNumber);
    append_log("Download (Change iS) complete.\r\n");
    config::write_status_line("Download (Change iS) complete.", mode);
    config::write_stress_log("Download (Change iS) complete.", mode);
  }
  if (config::rewrites_string(s[config::StringKind::kManufacturer])) {
    reread_rule(config::StringKind::kManufacturer);
    append_log("Download (Change iM) complete.\r\n");
    config::write_status_line("Download (Change iM) complete.", mode);
  }
  if (config::rewrites_string(s[config::StringKind::kProduct])) {
    reread_rule(config::StringKind::kProduct);
    append_log("Download (Change iP) complete.\r\n");
    config::write_status_line("Download (Change iP) complete.", mode);
  } else {
    append_log("Download complete.\r\n\r\n");
    config::write_status_line(" Download complete.", mode);
    result_line_ += "Pass,       0;";
  }
  if (preview_setting_ == 1) {
    window_->set_enabled(ids::kCameraList, false);
    append_log("Try to preview camera, please wait...\r\n");
    config::write_status_line(" Try to preview camera.", mode);
  }
  config::write_result_file(true, mode);
  written_result_ = WrittenResult::kPass;
  give_job_verdict(true, "");
  exit_code_ = kExitSuccess;
}

// The first failure text that applies, from the most specific on, gives the
// log line and the exit code.
void SingleWindow::report_job_failure() {
  // What the job logged, before the window adds its own lines.
  const std::string job_lines = log_lines_since(job_log_from_);
  rule_values_.log_spent();
  const config::RecordMode mode = record_mode();
  const config::StringRuleSet& s = settings_.strings;
  struct Outcome {
    bool applies;
    const char* text;
    int code;
  };
  const Outcome outcomes[] = {
      {rework_, "Rework fail.", kExitReworkFailed},
      {settings_.burn.burn_sn == 1, "Download (Change SN) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kManufacturer]), "Download (Change iM) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kProduct]), "Download (Change iP) fail.", kExitStringFailed},
      {config::rewrites_string(s[config::StringKind::kSerialNumber]), "Download (Change iS) fail.", kExitStringFailed},
      {true, "Download fail.", kExitJobFailed}};
  std::string detail;
  for (const Outcome& outcome : outcomes) {
    if (!outcome.applies) continue;
    detail = job_failure_detail(outcome.text, job_lines);
    append_log(std::string(outcome.text) + "\r\n");
    const bool plain = outcome.code == kExitJobFailed;
    config::write_status_line(plain ? std::string(" ") + outcome.text : outcome.text, mode);
    if (rework_) result_line_ += "Fail,       1;";
    if (plain) result_line_ += "Fail,       2;";
    exit_code_ = outcome.code;
    walk_.progress().set_current_failure_code(outcome.code);
    break;
  }
  config::write_result_file(false, mode);
  written_result_ = WrittenResult::kFail;
  give_job_verdict(false, detail);
}

void SingleWindow::show_job_end_box(bool succeeded) {
  if (succeeded) {
    window_->message_box(rework_ ? "Rework complete!" : "Download complete!", "Success", ui::MessageIcon::kInformation);
  } else if (settings_.retries.fail_retry == 1 && retry_count_ < settings_.retries.retry_times) {
    window_->message_box(result_line_, "Fail", ui::MessageIcon::kError);
  } else if (settings_.retries.fail_retry == 1) {
    window_->message_box(
        format(rework_ ? "Rework Fail! retry %d times" : "Download Fail! retry %d times", retry_count_), "Fail",
        ui::MessageIcon::kError);
  } else {
    window_->message_box(rework_ ? "Rework Fail!" : "Download Fail!", "Fail", ui::MessageIcon::kError);
  }
}

// After a job: count the retry, or end a command-line run once its last
// camera is done.
void SingleWindow::go_on_after_job(bool succeeded, bool retry) {
  walk_.report_end();
  const bool ends_run = cmd_.silent_mode || cmd_.dump_mode;
  if (retry) {
    ++retry_count_;
  } else if (settings_.retries.fail_retry == 1) {
    if (cmd_.command_line_mode && ((settings_.start.download_all == 1 && last_device_) || ends_run)) {
      end_after_last_job();
    } else if (!succeeded) {
      ++retry_count_;
    }
  } else if (cmd_.command_line_mode && (last_device_ || ends_run)) {
    end_after_last_job();
  }
}

// A walk in which a camera failed or was left out has not passed, whatever
// its last job did.
void SingleWindow::end_after_last_job() {
  const std::optional<int> walk_failure =
      settings_.start.download_all == 1 ? walk_.progress().failure_code() : std::nullopt;
  if (walk_failure && exit_code_ == kExitSuccess) {
    end_process(*walk_failure, "a camera of the walk failed");
    return;
  }
  if (walk_.progress().left_out() && exit_code_ == kExitSuccess) {
    end_process(kExitNoCamera, "a camera of the walk was left out");
    return;
  }
  end_process(exit_code_, "the download failed");
}

void SingleWindow::on_settle_timer() {
  window_->kill_timer(timers::kSettle);
  // The job is over and its camera back: another process may take it now.
  job_camera_lock_.reset();
  if (preview_setting_ == 0 || !job_succeeded_) idle_ = true;
  append_log("=======================================\r\n");
  show_log();
  busy_ = false;
  refresh_devices(true);
}

}  // namespace burnbox::single
