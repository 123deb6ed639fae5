#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "camera/family_code.h"
#include "config/log_file.h"
#include "config/settings_file.h"
#include "config/string_rule_set.h"
#include "config/window_settings.h"
#include "flash/flash_type.h"
#include "history/burn_record.h"
#include "image/identity_block.h"
#include "platform/camera_lock.h"
#include "single/background_flash_read.h"
#include "single/burn_mode.h"
#include "single/burned_ports.h"
#include "single/camera_selection.h"
#include "single/command_line_info.h"
#include "single/dialog_ids.h"
#include "single/job_line_take.h"
#include "single/job_rule_values.h"
#include "single/job_start_checks.h"
#include "single/job_worker.h"
#include "single/job_worker_reports.h"
#include "single/loaded_image.h"
#include "single/window_camera.h"
#include "single/window_download_walk.h"
#include "single/window_job_record.h"
#include "single/window_log.h"
#include "single/window_sequence.h"
#include "ui/window.h"

namespace burnbox::single {

// What the job runner tells the single-camera window and asks of it; on
// the window's thread unless said otherwise.
class JobRunnerHost {
 public:
  virtual ~JobRunnerHost() = default;

  // The log box: a line for it (from any thread), and the box shown again.
  virtual void log(const std::string& text) = 0;
  virtual void show_log() = 0;
  virtual config::RecordMode record_mode() const = 0;

  // The family 'l' flash read beside the window is not over: the job goes
  // on (continue_after_flash_read) once it is, or is refused.
  virtual void wait_for_flash_read() = 0;
  // The job begins: the panel shows it running and plugging leaves the
  // cameras alone until it has settled.
  virtual void job_begins() = 0;
  // How far the running job's download is.
  virtual void show_progress(int percent) = 0;
  // The status panel's verdict on the selected camera.
  virtual void show_verdict(bool passed, const std::string& detail) = 0;
  virtual void clear_verdict() = 0;
  // The log takes the preview's place while a job writes the camera.
  virtual void hide_preview() = 0;
  // The job has ended and its camera is back: the list is rebuilt.
  virtual void job_settled(bool succeeded) = 0;
  // Result.txt holds this job's verdict now.
  virtual void result_written(bool passed) = 0;
  // Ends the window with `code`.
  virtual void end_process(int code, const std::string& reason) = 0;

  // The selected camera's strings as the window read them from it.
  virtual history::CameraIds camera_texts() const = 0;
  // The ids an image gives the camera that takes it.
  virtual image::UsbIds ids_image_gives(std::span<const uint8_t> bytes) const = 0;

  // On the job's thread: the worker has begun; the camera is about to
  // restart; how many cameras the window lists; a new camera object in
  // place of the job's after a restart into the boot code.
  virtual void worker_began() = 0;
  virtual void camera_restarts() = 0;
  virtual int listed_cameras() const = 0;
  virtual WindowCamera& replacement_camera() = 0;
};

// The single-camera window's download jobs: the checks before one starts,
// the camera's lock, the rule values it takes, its record, its worker
// thread, and its end with the verdict, the result files and what the run
// does next. The window starts a job on its selected camera and loaded
// image, forwards the job's timers, and asks whether one is under way.
class SingleJobRunner {
 public:
  // The window's state a job works with: read when it starts, and given
  // back what the ended job changed (the camera object, flash type and
  // identity, the prepared image, a part's need of the boot code).
  struct WindowState {
    const config::SettingsFile& settings_file;
    config::SingleWindowSettings& settings;
    const CommandLineState& command_line;
    CameraSelection& selection;
    LoadedImage& image;
    flash::FlashType& flash_type;
    // The flash type the last job settled on.
    flash::FlashType& job_flash_type;
    const camera::FamilyCode& family;
    const bool& rework;
    // [PREVIEW] Preview as the window holds it.
    const int& preview_setting;
    BackgroundFlashRead& flash_head_read;
    // Ports whose camera this window burned, for the automatic download.
    BurnedPorts& burned_ports;
    std::atomic<int>& exit_code;
    // The job is the last one of the run (the list is the operator's again
    // after it).
    const bool& last_device;
    const bool& ended;
    // The log box's text, which a job's failure quotes from.
    const WindowLog& log;
  };

  SingleJobRunner(JobRunnerHost& host, WindowState state, WindowSequence& sequence, WindowDownloadWalk& walk);
  ~SingleJobRunner();
  SingleJobRunner(const SingleJobRunner&) = delete;
  SingleJobRunner& operator=(const SingleJobRunner&) = delete;

  void attach(ui::Window& view) {
    view_ = &view;
    checks_.attach(view);
  }
  // [LINE] of the settings file.
  void read_line_settings(const std::filesystem::path& settings_file) { line_take_.read_settings(settings_file); }

  // Starts a job on the selected camera with the loaded image: its exit
  // code, kExitSuccess once it began, or kWaits while it waits for the
  // family 'l' flash read or for another station's lock on a rule file (a
  // refusal after the wait reaches the walk by its job_refused).
  int start();
  static constexpr int kWaits = -1;
  // The rest of a job's start once the family 'l' flash read is over.
  void continue_after_flash_read();
  // A job's worker runs, or its end has not settled yet (its camera's lock
  // is held until then).
  bool under_way() const;
  bool running() const { return worker_.running(); }
  // The window closes: true when a job's record is open, which then ends
  // the window once the job and its record are finished.
  bool close_after_job();
  void join();

  void on_progress_timer();
  void on_settle_timer();

  // The last job passed (also read on the job's thread).
  bool succeeded() const { return reports_.succeeded(); }
  // A removal after the passed camera's preview: the next arrival previews
  // nothing.
  void forget_success() { reports_.set_succeeded(false); }
  // The running job's download status byte (flash::DownloadStatus).
  uint8_t status() const { return worker_.status(); }
  // The status of the selected camera's last opening, which a job checks.
  void note_camera_status(Status status) { reports_.camera_opened(status); }
  // The image the last job wrote into its camera, as it went to the camera.
  const std::vector<uint8_t>& burned_image() const { return burned_image_; }
  // The log box was emptied.
  void log_cleared() { log_from_ = 0; }

 private:
  // The start, its checks and the waits between them (job_start.cpp).
  void continue_when_rules_free();
  int continue_start();

  // The job's begin and its worker (job_runner.cpp).
  void begin();
  void start_worker();
  void run_worker();
  JobSetup job_setup();
  void take_back_results();
  void show_ids_it_came_back_with();
  WindowJobRecord::Window record_window();
  // A failure's detail: what failed, then why.
  std::string failure_detail(const std::string& outcome, const std::string& job_lines) const;

  // Image preparation (prepare_image.cpp).
  bool prepare_image();
  image::UsbIds device_set_new_ids() const;

  // The line (line_values.cpp).
  void abandon_line_job();

  // End (job_end.cpp).
  void complete();
  void after_pause(uint32_t ms, WindowSequence::Step then);
  void complete_report(bool succeeded);
  void complete_end(bool succeeded, bool retry);
  void report_success();
  void report_failure();
  void reread_rule(config::StringKind kind);
  void show_end_box(bool succeeded);
  void go_on_after(bool succeeded, bool retry);
  void end_after_last_job();

  JobRunnerHost& host_;
  WindowState state_;
  WindowSequence& sequence_;
  WindowDownloadWalk& walk_;
  ui::Window* view_ = nullptr;

  JobStartChecks checks_{host_,
                         {.settings = state_.settings,
                          .command_line = state_.command_line,
                          .selection = state_.selection,
                          .image = state_.image,
                          .rework = state_.rework,
                          .log = state_.log}};
  JobWorker worker_;
  // What the worker reports, on the job's thread.
  JobWorkerReports reports_{host_};
  // Held from a job's start until it has settled: no other process takes
  // the camera meanwhile.
  std::optional<platform::CameraLock> camera_lock_;
  // [LINE] of the settings, and the running job's part on the line: taken
  // on a worker before the job's image is prepared, finished with its record.
  JobLineTake line_take_;
  WindowJobRecord record_{record_window(), sequence_, line_take_};
  // The values the prepared image holds; spent only once nothing refuses
  // the job any more.
  JobRuleValues rule_values_{[this](const std::string& text) { host_.log(text); },
                             [this](config::StringKind kind, const config::StringRule& rule, const std::string& value) {
                               record_.note_rule_value(kind, rule, value);
                             }};
  // The image the last job wrote into its camera; empty from the start of
  // the next job's checks.
  std::vector<uint8_t> burned_image_;
  // Where the running job's own lines begin in the log.
  size_t log_from_ = 0;
  int retry_count_ = 0;
  std::string serial_text_;
  std::string result_line_;
  int64_t start_time_ = 0;
};

}  // namespace burnbox::single
