#include "multi/multi_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/text.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "definitions/custom_definition_list.h"
#include "multi/job_image.h"
#include "multi/multi_window_ids.h"
#include "multi/port_state.h"
#include "platform/folders.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFullSetScanMs = 1500;
constexpr uint32_t kStartScanMs = 1000;
// Paces worker threads: each update_port_rows call made off the window thread sleeps this long.
constexpr uint32_t kRowPauseMs = 100;

}  // namespace

MultiWindow::MultiWindow(device::DevicePort& port, PortBurner& burner, platform::PortMemoryStore store)
    : port_(port), burner_(burner), store_(std::move(store)) {}

MultiWindow::~MultiWindow() {
  // The listener goes first, so that no new event is posted to a window that is being taken down.
  port_.set_event_listener(nullptr);
  // The workers use this object's members, so they are stopped before those are destroyed. Tasks
  // still queued in the loop hold their own share of alive_ and do nothing once it is false.
  stop_workers();
  *alive_ = false;
}

void MultiWindow::on_init(ui::Window& window) {
  window_ = &window;
  rows_.attach(window);
  previews_.attach(window);
  bus_.attach(window);
  changes_.attach(window);
  ui_thread_ = std::this_thread::get_id();
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  port_.set_event_listener([this, alive, &window](const device::DeviceEvent& event) {
    // A change that happened while a batch ran is the batch's (its cameras'
    // restarts, or a camera pulled out, which its ports answer for), even
    // when the window gets to it after the batch has ended.
    const bool during_batch = batch_.burning();
    window.post([this, alive, event, during_batch] {
      if (*alive) on_device_change(event, during_batch);
    });
  });
  read_settings();
  show_options();
  show_camera_count(0);
  for (int id : {ids::kInit, ids::kUnInit, ids::kTest}) {
    window.set_visible(id, false);
    window.set_enabled(id, false);
  }
  window.set_enabled(ids::kBurn, false);
  window.set_visible(ids::kToolSetting, settings_.batch.show_setting);
  window.set_columns(ids::kPortList, {"NO.", "Stat", "Progress", "Status", "Bin", "VID/PID", "iSerialNumber",
                                      "iManufacturer", "iProduct"});
  for (int i = 0; i < kPortCount; ++i) {
    window.add_row(ids::kPortList, {format("%02d", i + 1), "", "", "", "", "", "", "", ""});
  }
  {
    std::lock_guard lock(log_mutex_);
    log_.clear();
  }
  append_log(config::settings_file_notice(config::find_settings_file(config::SettingsReader::kMultiWindow)) +
             config::device_set_count_notice(settings_.device_sets.count));
  mode_ = memory_.load(store_) ? kModeReady : kModeLearning;
  window.set_title(std::string(settings_.parallel_flash.burn ? "Arvelon Parallel Flash Multi-Burning Tool "
                                                             : "Arvelon Serial Flash Multi-Burning Tool ") +
                   "v2.0.3.3c");
  // Counting eight cameras takes seconds: the window is drawn meanwhile.
  auto count = std::make_shared<uint32_t>(0);
  bus_.run([this, count] { *count = scan_.count_cameras(); }, [this, count] { start_counted(*count); });
}

void MultiWindow::start_counted(uint32_t count) {
  // Port learning from the command line scans nothing.
  if (count > 0 && !learning_from_command_) {
    window_->set_timer(ids::kScanTimer, kStartScanMs);
    append_log("Scanning...\r\n");
    show_log();
  }
  if (start_observer) start_observer();
}

void MultiWindow::read_settings() {
  const config::SettingsFile file = config::find_settings_file(config::SettingsReader::kMultiWindow);
  settings_ = config::read_multi_window_settings(file);
  settings_path_ = file.path;
  line_settings_ = line::read_line_settings(file.path);
  definitions::DefinitionKey definition_key = definitions::kBuiltinDefinitionKey;
  const std::string key_text = config::read_text(file.path, config::keys::ExtensionKey);
  if (std::optional<definitions::DefinitionKey> key = definitions::definition_key_from_setting(key_text))
    definition_key = *key;
  scan_.set_camera_setup({.loader_image = config::read_text(file.path, config::keys::LoaderImage),
                          .boot_block = config::read_text(file.path, config::keys::BootBlock)},
                         definition_key);
  config::apply_parallel_flash_rule(settings_.strings, settings_.parallel_flash.burn ? 1 : 0,
                                    settings_.parallel_flash.string_location);
}

void MultiWindow::show_camera_count(uint32_t found) {
  window_->set_text(ids::kCameraCount, format("%02d/%02d", static_cast<int>(found), settings_.batch.device_count));
}

std::string MultiWindow::log_text() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

// May be called from any thread. The text becomes visible only with the next show_log.
void MultiWindow::append_log(const std::string& text) {
  std::lock_guard lock(log_mutex_);
  log_ += text;
}

// Runs the task at once on the window thread, otherwise posts it and returns before it has run. A
// task from a worker must therefore capture by value whatever does not outlive the call.
void MultiWindow::on_ui(std::function<void()> task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  window_->post([alive, task = std::move(task)] {
    if (*alive) task();
  });
}

void MultiWindow::show_log() {
  if (on_ui_thread()) {
    window_->set_text(ids::kLog, log_text());
    return;
  }
  // The whole log is shown when the window thread gets to it: one showing
  // waits at a time.
  if (log_show_pending_.exchange(true)) return;
  on_ui([this] {
    // Cleared before the log is read: text appended after the read then queues another showing.
    // Cleared afterwards, that text could stay unseen until some later call.
    log_show_pending_ = false;
    window_->set_text(ids::kLog, log_text());
  });
}

void MultiWindow::on_command(ui::Window& window, int control_id) {
  switch (control_id) {
    case ids::kPortSetting:
      port_setting();
      break;
    case ids::kRescan:
      rescan();
      break;
    case ids::kToolSetting:
      tool_setting();
      break;
    case ids::kBurn:
      burn_multiple();
      break;
    case ui::IDCANCEL:
      break;  // Escape does not close the window
    default:
      (void)window;
      on_option(control_id);
      break;
  }
}

void MultiWindow::on_timer(ui::Window& window, uint32_t timer_id) {
  if (timer_id >= ids::kPreviewStartTimer && timer_id < ids::kPreviewStartTimer + kPortCount) {
    previews_.start(static_cast<int>(timer_id - ids::kPreviewStartTimer));
  } else if (timer_id >= ids::kPreviewEndTimer && timer_id < ids::kPreviewEndTimer + kPortCount) {
    previews_.end(static_cast<int>(timer_id - ids::kPreviewEndTimer));
  } else if (timer_id == ids::kParallelTimer) {
    on_parallel_timer();
  } else if (timer_id == ids::kScanTimer) {
    window.kill_timer(ids::kScanTimer);
    if (!batch_.burning()) scan_in_background();
  }
}

void MultiWindow::on_close(ui::Window& window) {
  changes_.cancel_wait();
  const bool interrupted = batch_.burning();
  stop_workers();
  bool failed = false;
  for (int row = 0; row < kPortCount; ++row) failed = failed || verdict(row) == RowVerdict::kFailed;
  window.end_dialog(interrupted ? ui::IDCANCEL : failed ? 1 : 0);
}

// ---- device changes ----

void MultiWindow::on_device_change(const device::DeviceEvent& event, bool during_batch) {
  changes_.on_device_change(event, during_batch);
}

void MultiWindow::remember_learned_port(const camera::CameraIdentity& identity) {
  // The next free number is also the index the new port gets. With two ports learned, index is 2
  // and the text reads "Port 03 remember!" with a hint for port 4; the last port gets no hint.
  int index = memory_.learned_count();
  if (memory_.remember_port(identity.hub_id, identity.port, index)) {
    std::string text = format("Port %02d remember!", index + 1);
    if (index < kPortCount - 1) text += format("  (plug-out and plug-in port %d)", index + 2);
    port_dialog_.fill_port_list();
    // A refused port is reported only when the memory is full and the port is unknown. Plugging a
    // camera into a known port again stays silent.
    show_port_message(text);
  } else if (index >= kPortCount && memory_.find_remembered_port(identity.hub_id, identity.port) == -1) {
    show_port_message("All 8 ports are remembered; press Celar to learn them again.");
  }
}

void MultiWindow::show_port_message(const std::string& text) {
  port_dialog_.show_message(text);
  if (port_message_observer) port_message_observer(text);
}

void MultiWindow::start_port_learning() {
  learning_from_command_ = true;
  memory_.clear();
  mode_ = kModeLearning;
  window_->kill_timer(ids::kScanTimer);
  // The removal messages are the dialog's; the command line shows them too.
  port_dialog_open_ = true;
}

bool MultiWindow::save_port_memory() { return memory_.save(store_); }

// The present rows were marked (and the cameras counted) on the worker.
void MultiWindow::device_change_ready(bool arrival, const std::array<bool, kPortCount>& present) {
  show_present(present);
  uint32_t count = static_cast<uint32_t>(scan_.expected_count());
  append_log(arrival ? "camera plug in!\r\n" : "camera plug out!\r\n");
  show_camera_count(count);
  for (int row = 0; row < kPortCount; ++row) {
    PortJob& job = rows_.jobs[static_cast<size_t>(row)];
    job.done = 0;
    job.progress = 0;
    rows_.verdicts[static_cast<size_t>(row)] = static_cast<uint8_t>(RowVerdict::kNone);
    if (rows_.present[static_cast<size_t>(row)]) {
      job.state = kPortReady;
    } else {
      job.state = kPortEmpty;
      rows_.clear_row(row);
    }
  }
  update_port_rows();
  append_log("\r\n");
  // The rows are ready but their cameras are bound only by the scan: the
  // burn waits for it.
  window_->set_enabled(ids::kBurn, false);
  if (static_cast<int>(count) == settings_.batch.device_count) {
    append_log("Re-Scanning...\r\n");
    show_log();
    window_->set_timer(ids::kScanTimer, kFullSetScanMs);
  }
  show_log();
}

void MultiWindow::camera_left_after_batch(uint32_t count, const std::array<bool, kPortCount>& still) {
  for (int row = 0; row < kPortCount; ++row) {
    if (!still[static_cast<size_t>(row)]) {
      rows_.jobs[static_cast<size_t>(row)].state = kPortEmpty;
      rows_.jobs[static_cast<size_t>(row)].progress = 0;
      rows_.clear_row(row);
    }
  }
  update_port_rows();
  show_camera_count(count);
  if (count == 0 && mode_.load() == kModeFinished) mode_ = kModeReady;
  show_log();
}

// ---- scanning and binding ----

// A colour is set before the row's cells, whose change redraws the list.

void MultiWindow::mark_present_ports() { show_present(scan_.present_marks()); }

void MultiWindow::show_present(const std::array<bool, kPortCount>& marks) {
  rows_.present = marks;
  for (int row = 0; row < kPortCount; ++row) {
    if (!rows_.present[static_cast<size_t>(row)]) rows_.clear_row(row);
  }
}

int MultiWindow::scan_and_assign() {
  // What the worker does for the window ends first, and is shown.
  window_->loop().run_while_not([this] { return !bus_.busy(); });
  PortScan::Findings findings = scan_.gather();
  apply_scan(findings);
  return static_cast<int>(findings.count);
}

void MultiWindow::scan_in_background() {
  window_->set_enabled(ids::kBurn, false);
  auto findings = std::make_shared<PortScan::Findings>();
  bus_.run([this, findings] { *findings = scan_.gather(); }, [this, findings] { apply_scan(*findings); });
}

void MultiWindow::apply_scan(const PortScan::Findings& findings) {
  show_camera_count(findings.count);
  scan_.keep(findings);
  rows_.silent = {};
  if (findings.count == 0) show_present({});
  if (findings.count > 0) {
    mode_ = kModeReady;
    // The previews are the window's: made and linked on its thread.
    for (int row = 0; row < kPortCount; ++row) {
      camera::CapturePreview& preview = previews_.tile(row);
      PortJob& job = rows_.jobs[static_cast<size_t>(row)];
      if (job.cam != nullptr) job.preview = &preview;
    }
    std::array<bool, kPortCount> marks{};
    for (int row = 0; row < kPortCount; ++row) {
      const PortScan::Row& found = findings.rows[static_cast<size_t>(row)];
      marks[static_cast<size_t>(row)] = found.present && !found.silent;
      rows_.silent[static_cast<size_t>(row)] = found.silent;
      rows_.verdicts[static_cast<size_t>(row)] = static_cast<uint8_t>(RowVerdict::kNone);
    }
    show_present(marks);
    for (int row = 0; row < kPortCount; ++row) {
      const PortScan::Row& found = findings.rows[static_cast<size_t>(row)];
      if (found.silent) rows_.clear_row(row);
      if (found.bin_text) window_->set_cell(ids::kPortList, row, ids::kColBin, *found.bin_text);
      if (!found.values) continue;
      window_->set_cell(ids::kPortList, row, ids::kColVidPid, found.values->vid_pid);
      for (int s = 0; s < 3; ++s) {
        const std::string& text = found.values->strings[static_cast<size_t>(s)];
        if (!text.empty()) window_->set_cell(ids::kPortList, row, ids::kColSerial + s, text);
      }
    }
    append_log(findings.log);
    for (const auto& [name, where] : findings.unknown) {
      append_log("Camera \"" + name + "\" on " + where + " is on a port that was never learned.\r\n");
    }
    ask_about_unknown_ports();
  }
  show_log();
  update_port_rows();
  window_->set_enabled(ids::kBurn, true);
}

// A camera on a port that was never learned has no row: it would stay
// unprogrammed while the others burn, so the operator is asked to learn its
// port, and the log names it.
void MultiWindow::draw_rows() {
  if (mode_.load() > kModeLearning) rows_.draw();
}

void MultiWindow::ask_about_unknown_ports() {
  if (scan_.cameras_on_unknown_ports().empty()) return;
  mode_ = kModeLearning;
  ui::Answer answer = window_->message_box("I don't know this port!, do you want to check saved port ?", "Question",
                                           ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNo);
  if (answer == ui::Answer::kYes) port_setting();
}

// Draws at once on the window thread. A worker queues the redraw and then sleeps, which also keeps
// a loop that polls the jobs from spinning.
void MultiWindow::update_port_rows() {
  if (on_ui_thread()) {
    draw_rows();
    return;
  }
  // One redraw waits at a time: the rows are drawn from the jobs as they
  // are when it runs, so a busy window thread never falls behind.
  if (!rows_redraw_pending_.exchange(true)) {
    on_ui([this] {
      // Cleared before drawing, so that a state changed during the drawing can queue another
      // redraw.
      rows_redraw_pending_ = false;
      draw_rows();
    });
  }
  clock::sleep_ms(kRowPauseMs);
}

// ---- buttons ----

void MultiWindow::port_setting() {
  // The workers read the ports and cameras the dialog would change.
  if (batch_.burning()) return;
  auto count = std::make_shared<uint32_t>(0);
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  bus_.run([this, count] { *count = scan_.count_cameras(); },
           [this, alive, count] {
             // The dialog runs its own loop: the worker is free for it.
             window_->post([this, alive, count] {
               if (*alive) run_port_setting(static_cast<int>(*count));
             });
           });
}

void MultiWindow::run_port_setting(int cameras) {
  port_dialog_.camera_count = cameras;
  mode_ = kModeLearning;
  port_dialog_open_ = true;
  ui::Window dialog(window_->loop(), window_->prompter());
  int result = dialog.run_modal(port_dialog_);
  port_dialog_open_ = false;
  if (result == ui::IDOK) {
    memory_.save(store_);
    if (memory_.learned_count() >= 1) mode_ = kModeReady;
  }
  rescan();
}

void MultiWindow::rescan() {
  if (batch_.burning()) return;
  window_->kill_timer(ids::kScanTimer);
  append_log("Re-Scanning...\r\n");
  show_log();
  // The scan makes the mode 41 when it found a camera.
  scan_in_background();
}

void MultiWindow::tool_setting() {
  // New settings would change what the workers are reading: the dialog
  // waits for the cameras' worker.
  if (batch_.burning()) return;
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  bus_.run([] {},
           [this, alive] {
             window_->post([this, alive] {
               if (*alive) run_tool_setting();
             });
           });
}

void MultiWindow::run_tool_setting() {
  config::SettingsFile file = config::find_settings_file(config::SettingsReader::kMultiWindow);
  config::StringRuleSet rules = settings_.strings;
  toolconfig::ToolConfigDialog dialog(file.path, rules);
  ui::Window child(window_->loop(), window_->prompter());
  if (child.run_modal(dialog) != ui::IDOK) return;
  read_settings();
  show_options();
  scan_in_background();
}

}  // namespace burnbox::multi
