#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "camera/camera.h"
#include "camera/camera_identity.h"
#include "camera/camera_list.h"
#include "camera/capture_preview.h"
#include "config/log_file.h"
#include "config/settings_file.h"
#include "config/window_settings.h"
#include "definitions/definition_cipher.h"
#include "device/device_event.h"
#include "device/device_port.h"
#include "flash/download_job.h"
#include "flash/engine_state.h"
#include "flash/flash_type_table.h"
#include "flash/maker_assets.h"
#include "history/record_job.h"
#include "image/fw_image.h"
#include "image/identity_block.h"
#include "image/image_layout.h"
#include "line/line_job.h"
#include "line/line_settings.h"
#include "platform/camera_lock.h"
#include "platform/power_status.h"
#include "rules/rule_take.h"
#include "single/background_flash_read.h"
#include "single/burn_mode.h"
#include "single/burned_ports.h"
#include "single/camera_selection.h"
#include "single/command_line_info.h"
#include "single/dialog_ids.h"
#include "single/image_lookup.h"
#include "single/job_runner.h"
#include "single/job_verdict.h"
#include "single/loaded_image.h"
#include "single/selection_reading.h"
#include "single/window_camera.h"
#include "single/window_device_changes.h"
#include "single/window_dialogs.h"
#include "single/window_download_dispatch.h"
#include "single/window_download_walk.h"
#include "single/window_flash_commands.h"
#include "single/window_log.h"
#include "single/window_preview.h"
#include "single/window_sequence.h"
#include "single/window_stress_test.h"
#include "ui/window.h"

// The single-camera window: lists the attached cameras, shows the selected
// one's identity, flash and strings, loads the image that fits it, and
// downloads it by the operator's command or, in command-line mode, by itself,
// ending the process with an exit code that tells a calling script what
// happened.
namespace burnbox::single {

class SingleWindow : public ui::Controller, private JobRunnerHost, private DeviceChangeHost {
 public:
  SingleWindow(device::DevicePort& port, CommandLineState command_line);
  ~SingleWindow() override;
  SingleWindow(const SingleWindow&) = delete;
  SingleWindow& operator=(const SingleWindow&) = delete;

  void on_init(ui::Window& window) override;
  void on_command(ui::Window& window, int control_id) override;
  void on_timer(ui::Window& window, uint32_t timer_id) override;
  // The operator closes the window (SIGINT and SIGTERM close it the same way).
  void on_close(ui::Window& window) override;

  // A device arrival or removal (on the UI thread). True when taken.
  bool on_device_change(const device::DeviceEvent& event) { return device_changes_.on_device_change(event); }

  // The answer to a window message another program sends (WM_APP + n), on
  // the UI thread.
  int answer_query(int message);

  // The window became active: the status panel shows the picture of its
  // state again and the flash name box takes the focus.
  void on_activate();

  // A key pressed in the window, before the window's own handling; true
  // when it is swallowed.
  bool on_key(int key);

  int exit_code() const { return exit_code_.load(); }
  // The window is never shown in command-line mode (also when the settings
  // ask for it), nor in silent or dump mode.
  bool keeps_window_hidden() const { return cmd_.command_line_mode || cmd_.silent_mode || cmd_.dump_mode; }
  int focused_control() const { return focused_control_; }
  std::string log_text() const;
  // The running job's download status byte (flash::DownloadStatus).
  uint8_t job_status() const { return job_runner_.status(); }
  // Runs once the window's first list of cameras is built (on the UI thread).
  void set_on_cameras_listed(std::function<void()> listed) { on_cameras_listed_ = std::move(listed); }
  // No camera is listed: the window waits for one to arrive.
  bool waiting_for_camera() const { return cameras_listed_ && device_changes_.cameras().empty(); }
  // The preview of the selected camera; null when previews are off.
  const camera::CapturePreview* preview() const { return preview_.capture(); }

  // The operations other parts of the window use.
  // Where the power-source check reads the machine's supplies.
  void set_power_supply_root(std::filesystem::path root) { power_supply_root_ = std::move(root); }

  void select_camera();
  // Selects the camera of the list's selected row, read beside the window;
  // `then` runs on the window's thread once the selection is over.
  void select_camera_then(std::function<void()> then) override;
  bool load_image(const std::string& path);
  void show_status(int picture);
  void append_log(const std::string& text);

 private:
  // One step of a sequence the window runs on its thread.
  using Step = WindowSequence::Step;

  // Start (single_window.cpp).
  void start_devices();
  void start_with_cameras();
  void read_settings();
  void apply_settings();
  void family_m_start_up_check() override;
  void update_title();
  void show_log() override;
  // Ends the window with `code`. A command-line run that ends without a
  // pass leaves "TestResult = fail" and `reason` in the command log.
  void end_process(int code, const std::string& reason = {}) override;
  void release_all();
  void join_threads();

  // Selection (select_camera.cpp).
  void refuse_unmatched_hwid();
  void select_next_row_and_retry(int row, Step then);
  void show_selection(const SelectionReading& reading, bool last_row, const Step& then);
  void show_camera_flash(const SelectionReading& reading);
  bool identify_selected(const SelectionReading& reading, bool last_row, std::string& set_image, const Step& then);
  void show_camera_ids(const SelectionReading& reading);
  bool refuse_unmatched_camera();
  bool dump_mode_read();
  void choose_image_path(const std::string& set_image);
  void fill_new_strings();
  void start_automatic_download();
  void start_background_flash_read();
  // Runs `then` once the background read has ended, polled on a timer.
  void after_background_read(Step then) override;
  bool hwid_accepts(const camera::CameraIdentity& id) const override;

  // Image (load_image.cpp).
  void find_image_ids();

  // The window's side of the Download button's dispatch (download_dispatch_host.cpp).
  WindowDownloadDispatch::Window download_dispatch_window();
  // A command-line run whose -HWID camera another process burns ends at
  // once; true when it ended (camera_in_use.cpp).
  bool refuse_chosen_camera_held_elsewhere();

  // The window's side of its jobs (job_runner_host.cpp).
  SingleJobRunner::WindowState job_runner_state();
  void log(const std::string& text) override { append_log(text); }
  config::RecordMode record_mode() const override;
  void wait_for_flash_read() override;
  void job_begins() override;
  void show_progress(int percent) override;
  void show_verdict(bool passed, const std::string& detail) override { give_job_verdict(passed, detail); }
  void clear_verdict() override { clear_job_verdict(); }
  void hide_preview() override;
  void job_settled(bool succeeded) override;
  void result_written(bool passed) override;
  history::CameraIds camera_texts() const override;
  image::UsbIds ids_image_gives(std::span<const uint8_t> bytes) const override;
  void worker_began() override;
  void camera_restarts() override;
  int listed_cameras() const override { return static_cast<int>(device_changes_.cameras().size()); }
  WindowCamera& replacement_camera() override;

  // The window's side of plugging (device_change_host.cpp).
  WindowDeviceChanges::WindowState device_change_state();
  bool ended() const override { return ended_; }
  bool busy() const override { return busy_; }
  bool dumping() const override { return flash_commands_.running(); }
  bool idle() const override { return idle_; }
  void removal_while_busy() override;
  void removal_begins() override;
  void clear_camera_texts() override;
  bool previews_burned_camera() const override;
  void begin_burned_camera_preview() override;
  bool reads_selection_after_arrival() const override;
  void arrival_handled() override;
  std::unique_ptr<WindowCamera> new_camera() override;

  // Commands (window_commands.cpp).
  void choose_image();
  void toggle_rework();
  void start_preview() override;
  void on_preview_end_timer();

  // The window's side of the Dump, Erase and LED buttons and of its dialogs
  // (window_tools_host.cpp).
  WindowFlashCommands::Window flash_commands_window();
  WindowDialogs::Window dialogs_window();

  // The window's side of the Download ALL walk (download_walk_host.cpp).
  WindowDownloadWalk::Window download_walk_window();

  // The window's side of the stress test (stress_test_host.cpp).
  WindowStressTest::Window stress_test_window();
  void stress_button_caption();

  // The status panel's verdict (window_verdict.cpp).
  void give_job_verdict(bool passed, const std::string& detail);
  void show_job_verdict();
  void clear_job_verdict();
  void show_selection_status();
  void note_verdict_camera_presence() override;

  // Power (window_queries.cpp).
  int power_check();

  WindowCamera* selected() const { return selection_.camera; }

  // --- the window's state ---
  device::DevicePort& port_;
  camera::CameraList list_;
  ui::Window* window_ = nullptr;
  std::thread::id ui_thread_;
  // Tasks posted to the UI thread check that the window still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  CommandLineState cmd_;

  config::SettingsFile settings_file_;
  config::SingleWindowSettings settings_;
  std::filesystem::path program_folder_;
  ImageLookup image_lookup_{[this](const std::string& text) { append_log(text); }, program_folder_};
  definitions::DefinitionKey definition_key_ = definitions::kBuiltinDefinitionKey;
  flash::MakerAssets assets_;

  bool cameras_listed_ = false;
  std::function<void()> on_cameras_listed_;
  // A camera object made by a job to replace the selected one after a reset.
  std::unique_ptr<WindowCamera> replacement_camera_;
  CameraSelection selection_;
  // A run waiting for the camera -HWID names says so once.
  bool hwid_wait_said_ = false;

  LoadedImage image_;

  flash::FlashType flash_type_ = flash::kFlashTypeUnknown;
  flash::FlashType job_flash_type_{};
  camera::FamilyCode family_code_ = camera::FamilyCode::kUndecided;
  bool driver_connected_ = true;
  bool last_device_ = true;

  std::atomic<bool> idle_{false};
  std::atomic<bool> busy_{false};
  std::atomic<int> exit_code_{0};
  std::atomic<int> auto_download_check_version_{1};
  std::atomic<uint8_t> status_state_{kStateIdle};
  JobVerdict verdict_;
  bool rework_ = false;

  WindowDownloadWalk walk_{download_walk_window()};
  // Ports whose camera this window burned, for the automatic download.
  BurnedPorts burned_ports_;

  BackgroundFlashRead flash_head_read_;

  // Before the job runner, which reads its setting.
  WindowPreview preview_{
      {.log = [this](const std::string& text) { append_log(text); }, .show_log = [this] { show_log(); }},
      port_,
      settings_,
      selection_};
  SingleJobRunner job_runner_{*this, job_runner_state(), sequence_, walk_};
  WindowDeviceChanges device_changes_{*this, device_change_state(), sequence_};

  WindowSequence sequence_{[this] { return ended_; }, [this](uint32_t timer_id) { on_timer(*window_, timer_id); }};

  std::filesystem::path power_supply_root_ = platform::kPowerSupplyRoot;

  // Stress test. The check box's state is kept here too, for the worker's
  // records.
  std::atomic<bool> stress_checked_{false};
  WindowStressTest stress_{stress_test_window(), sequence_};

  // The window's commands beside its jobs.
  WindowFlashCommands flash_commands_{flash_commands_window(), settings_};
  WindowDownloadDispatch download_dispatch_{
      download_dispatch_window(),
      {.settings = settings_,
       .command_line = cmd_,
       .flash_type = flash_type_,
       .job_flash_type = job_flash_type_,
       .last_device = last_device_},
      {.job_runner = job_runner_, .walk = walk_, .stress = stress_, .flash_head_read = flash_head_read_}};
  WindowDialogs dialogs_{dialogs_window(), settings_file_, settings_, program_folder_, sequence_};

  WindowLog log_;
  bool ended_ = false;
  // What this run last wrote into Result.txt.
  enum class WrittenResult { kNone, kPass, kFail };
  WrittenResult written_result_ = WrittenResult::kNone;
  int focused_control_ = 0;
};

}  // namespace burnbox::single
