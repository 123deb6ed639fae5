#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_list.h"
#include "camera/capture_preview.h"
#include "config/window_settings.h"
#include "device/device_event.h"
#include "device/device_port.h"
#include "flash/flash_camera.h"
#include "line/line_settings.h"
#include "multi/batch_runner.h"
#include "multi/bus_worker.h"
#include "multi/device_changes.h"
#include "multi/job_image.h"
#include "multi/port_burner.h"
#include "multi/port_job.h"
#include "multi/port_memory.h"
#include "multi/port_scan.h"
#include "multi/port_setting_dialog.h"
#include "multi/port_state.h"
#include "multi/port_table.h"
#include "multi/preview_tiles.h"
#include "platform/port_memory_store.h"
#include "ui/window.h"

// The multi-camera window: eight rows, one per remembered hub port; learns
// the ports, binds the cameras plugged into them to their rows and burns
// them in parallel.
namespace burnbox::multi {

class MultiWindow : public ui::Controller {
 public:
  MultiWindow(device::DevicePort& port, PortBurner& burner, platform::PortMemoryStore store);
  ~MultiWindow() override;

  void on_init(ui::Window& window) override;
  void on_command(ui::Window& window, int control_id) override;
  void on_timer(ui::Window& window, uint32_t timer_id) override;
  // Stops and joins the workers of a running burn first. An idle window ends
  // with 0, or 1 when a port of its last batch failed; one closed during a
  // burn with IDCANCEL.
  void on_close(ui::Window& window) override;

  // Window-thread handlers and operations.
  // `during_batch`: the change happened while a batch ran (it changes no row).
  void on_device_change(const device::DeviceEvent& event, bool during_batch = false);
  // Scans on the calling thread, waiting for the cameras (for tests and
  // callers that wait anyway); the window's own scans run on its worker.
  int scan_and_assign();
  void mark_present_ports();
  // Any thread; from a worker it redraws through the window thread and pauses.
  void update_port_rows();

  int mode() const { return mode_.load(); }
  const PortJob& job(int row) const { return rows_.jobs[static_cast<size_t>(row)]; }
  // The colour of a row (0xBBGGRR), as it was last drawn; window thread.
  uint32_t row_colour(int row) const { return rows_.colour(row); }
  // The row's preview, null before the first scan; window thread.
  const camera::CapturePreview* preview(int row) const { return previews_.preview(row); }
  bool taking_part(int row) const { return rows_.taking_part[static_cast<size_t>(row)]; }
  // The row's verdict once its batch has ended (kNone before and while it runs).
  RowVerdict verdict(int row) const { return rows_.verdict(row); }
  // Whether the last scan found a camera on the row's port that does not
  // answer (it takes part in the burn and fails); window thread.
  bool camera_silent(int row) const { return rows_.silent[static_cast<size_t>(row)]; }
  // True while cameras are counted, opened or read for the window (its start,
  // a scan, a device change): the rows may change when it ends.
  bool busy_with_cameras() const { return bus_.busy(); }
  // Hears the end of the window's start (its cameras counted); window thread.
  std::function<void()> start_observer;
  // The cameras the last scan met on hub ports that were never learned
  // ("hub H port P"): they take no part in a burn.
  const std::vector<std::string>& cameras_on_unknown_ports() const { return scan_.cameras_on_unknown_ports(); }
  std::string log_text() const;
  int expected_count() const { return scan_.expected_count(); }
  const PortMemory& port_memory() const { return memory_; }
  PortSettingDialog& port_dialog() { return port_dialog_; }
  const config::MultiWindowSettings& settings() const { return settings_; }
  // True from "Burn-Mutiple" until the sequence has ended.
  bool burning() const { return batch_.burning(); }
  // Asks the supervisor and workers to stop and joins them.
  void stop_workers();

  // Port learning without the Port Setting dialog (for the command line):
  // forgets the learned ports in memory, as "Celar" does, and learns the
  // ports of the cameras as they arrive.
  void start_port_learning();
  // Writes the learned ports to the store; false when that failed.
  bool save_port_memory();
  // Hears every message the Port Setting dialog would show during learning.
  std::function<void(const std::string&)> port_message_observer;

 private:
  void read_settings();
  void show_options();
  // The option controls; false for any other control.
  bool on_option(int id);
  void choose_image();
  void show_camera_count(uint32_t found);
  void append_log(const std::string& text);
  void show_log();
  void on_ui(std::function<void()> task);
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
  void draw_rows();

  void remember_learned_port(const camera::CameraIdentity& identity);
  void show_port_message(const std::string& text);
  // What the rows show of a device change before a batch (`present`: the
  // rows whose ports hold a camera), and of a removal after it (`still`:
  // the rows whose cameras are still there).
  void device_change_ready(bool arrival, const std::array<bool, kPortCount>& present);
  void camera_left_after_batch(uint32_t count, const std::array<bool, kPortCount>& still);
  void ask_about_unknown_ports();
  void start_counted(uint32_t count);

  // The scan's cameras are counted, opened and read on the worker; meanwhile
  // no burn starts.
  void scan_in_background();
  void apply_scan(const PortScan::Findings& findings);
  void show_present(const std::array<bool, kPortCount>& marks);

  void port_setting();
  void run_port_setting(int cameras);
  void rescan();
  void tool_setting();
  void run_tool_setting();
  bool refuse_large_image(const std::filesystem::path& path);
  void burn_multiple();
  // Sets a cell of the port list from any thread.
  void show_cell(int row, int column, std::string text);
  bool defer_burn();

  // What the batch runner, the preview tiles and the device changes use of
  // the window (batch_host.cpp).
  BatchRunner::Ports batch_ports();
  BatchRunner::Window batch_window();
  PreviewTiles::Window preview_window();
  DeviceChanges::Window change_window();

  // The parallel-flash variant.
  struct ParallelPrep {
    std::string hub;
    uint32_t port = 0;
    uint8_t first_bytes[2] = {0, 0};
    uint8_t reg20d0 = 0;
    uint8_t boot_switch = 0;
    bool switch_read = false;
  };
  void start_parallel_preparation();
  void prepare_parallel_flash();
  void enter_loader(int row, ParallelPrep& prep);
  bool rebind_prepared_row(int row, const ParallelPrep& prep, bool count_first);
  void fail_prepared_row(int row);
  void decide_mode_bytes(int row, const ParallelPrep& prep);
  void on_parallel_timer();

  device::DevicePort& port_;
  PortBurner& burner_;
  platform::PortMemoryStore store_;
  ui::Window* window_ = nullptr;
  std::thread::id ui_thread_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

  config::MultiWindowSettings settings_;
  std::filesystem::path settings_path_;
  line::LineSettingsRead line_settings_;
  std::atomic<int> mode_{kModeLearning};
  PortMemory memory_;
  PortSettingDialog port_dialog_{memory_, mode_};
  bool port_dialog_open_ = false;

  PortTable rows_;
  bool learning_from_command_ = false;
  int burn_deferrals_ = 0;
  bool burn_pending_ = false;

  mutable std::mutex log_mutex_;
  std::string log_;

  std::atomic<bool> rows_redraw_pending_{false};
  std::atomic<bool> log_show_pending_{false};
  BusWorker bus_{alive_};
  PortScan scan_{port_, memory_, rows_, settings_, [this](const std::string& text) { append_log(text); }};
  DeviceChanges changes_{scan_, bus_, mode_, change_window(), alive_};
  std::thread preparer_;
  std::atomic<bool> preparing_{false};
  BatchRunner batch_{batch_ports(), batch_window(), burner_, settings_, line_settings_};
  PreviewTiles previews_{preview_window(), port_, settings_, rows_.jobs, batch_};
};

}  // namespace burnbox::multi
