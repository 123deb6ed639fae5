#include "multi/multi_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/text.h"
#include "camera/count_cameras.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "definitions/custom_definition_list.h"
#include "device/windows_device_view.h"
#include "multi/job_image.h"
#include "multi/multi_window_ids.h"
#include "multi/port_state.h"
#include "multi/silent_cameras.h"
#include "platform/folders.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::multi {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kLearnDelayMs = 400;
constexpr uint32_t kParallelOpenDelayMs = 1000;
constexpr uint32_t kReadyDelayMs = 500;
constexpr uint32_t kFullSetScanMs = 1500;
constexpr uint32_t kStartScanMs = 1000;
constexpr uint32_t kRowPauseMs = 100;

}  // namespace

MultiWindow::MultiWindow(device::DevicePort& port, PortBurner& burner, platform::PortMemoryStore store)
    : port_(port), burner_(burner), store_(std::move(store)), list_(port) {}

MultiWindow::~MultiWindow() {
  port_.set_event_listener(nullptr);
  stop_workers();
  *alive_ = false;
}

void MultiWindow::on_init(ui::Window& window) {
  window_ = &window;
  rows_.attach(window);
  previews_.attach(window);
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
  on_bus([this, count] { *count = enumerate(); }, [this, count] { start_counted(*count); });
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

void MultiWindow::on_bus(std::function<void()> work, std::function<void()> then) {
  bus_queue_.emplace_back(std::move(work), std::move(then));
  if (!bus_busy_.load()) next_bus_task();
}

void MultiWindow::next_bus_task() {
  // The previous worker has posted its end: it has nothing left to do.
  if (bus_worker_.joinable()) bus_worker_.join();
  if (bus_queue_.empty()) {
    bus_busy_ = false;
    return;
  }
  bus_busy_ = true;
  auto [work, then] = std::move(bus_queue_.front());
  bus_queue_.pop_front();
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  bus_worker_ = std::thread([this, alive, work = std::move(work), then = std::move(then)] {
    work();
    window_->post([this, alive, then] {
      if (!*alive) return;
      then();
      next_bus_task();
    });
  });
}

void MultiWindow::read_settings() {
  const config::SettingsFile file = config::find_settings_file(config::SettingsReader::kMultiWindow);
  settings_ = config::read_multi_window_settings(file);
  settings_path_ = file.path;
  line_settings_ = line::read_line_settings(file.path);
  definition_key_ = definitions::kBuiltinDefinitionKey;
  const std::string key_text = config::read_text(file.path, config::keys::ExtensionKey);
  if (std::optional<definitions::DefinitionKey> key = definitions::definition_key_from_setting(key_text))
    definition_key_ = *key;
  assets_ = {.loader_image = config::read_text(file.path, config::keys::LoaderImage),
             .boot_block = config::read_text(file.path, config::keys::BootBlock)};
  config::apply_parallel_flash_rule(settings_.strings, settings_.parallel_flash.burn ? 1 : 0,
                                    settings_.parallel_flash.string_location);
}

uint32_t MultiWindow::enumerate() {
  uint32_t count = 0;
  // A failed count leaves the list empty: no camera to bind.
  (void)camera::count_cameras(list_, count);
  expected_count_ = static_cast<int>(count);
  return count;
}

void MultiWindow::show_camera_count(uint32_t found) {
  window_->set_text(ids::kCameraCount, format("%02d/%02d", static_cast<int>(found), settings_.batch.device_count));
}

std::string MultiWindow::log_text() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

void MultiWindow::append_log(const std::string& text) {
  std::lock_guard lock(log_mutex_);
  log_ += text;
}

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
  window.loop().kill_timer(wait_timer_key());
  const bool interrupted = batch_.burning();
  stop_workers();
  bool failed = false;
  for (int row = 0; row < kPortCount; ++row) failed = failed || verdict(row) == RowVerdict::kFailed;
  window.end_dialog(interrupted ? ui::IDCANCEL : failed ? 1 : 0);
}

// ---- device changes ----

void MultiWindow::on_device_change(const device::DeviceEvent& event, bool during_batch) {
  during_batch = during_batch || batch_.burning();
  if (during_batch && event.kind == device::DeviceEvent::Kind::kRemoval)
    batch_.note_camera_left(device::windows_device_path(event.function));
  if (during_batch) return;
  pending_changes_.push_back(event.kind == device::DeviceEvent::Kind::kArrival);
  if (!change_running_) next_device_change();
}

void MultiWindow::next_device_change() {
  while (!pending_changes_.empty()) {
    change_mode_ = mode_.load();
    if (change_mode_ == kModeLearning || change_mode_ == kModeReady) {
      change_running_ = true;
      after_ms(change_mode_ == kModeLearning ? kLearnDelayMs : kReadyDelayMs, [this] { device_change_waited(); });
      return;
    }
    const bool arrival = pending_changes_.front();
    pending_changes_.pop_front();
    if (change_mode_ == kModeFinished) {
      device_change_finished(arrival);
      show_log();
    }
    // Burning: nothing changes.
  }
  change_running_ = false;
}

// One wait at a time: the settling of a device change.
void MultiWindow::after_ms(uint32_t ms, std::function<void()> task) {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  ui::EventLoop& loop = window_->loop();
  const uint64_t key = wait_timer_key();
  loop.set_timer(key, ms, [alive, &loop, key, task = std::move(task)] {
    loop.kill_timer(key);
    if (*alive) task();
  });
}

uint64_t MultiWindow::wait_timer_key() const {
  // Outside the keys of window timers (window serial << 32 | timer id).
  return (uint64_t{1} << 63) | (reinterpret_cast<uintptr_t>(this) >> 3);
}

void MultiWindow::device_change_waited() {
  const bool arrival = pending_changes_.front();
  pending_changes_.pop_front();
  if (change_mode_ == kModeLearning) return learn_ports(arrival);  // goes on when the learner is done
  if (batch_.burning()) return next_device_change();               // a burn started while it settled
  auto marks = std::make_shared<std::array<bool, kPortCount>>();
  on_bus([this, marks] { *marks = present_marks(); },
         [this, marks, arrival] {
           // A batch that started while the cameras were counted owns its
           // rows: the change is not shown on them.
           if (batch_.burning()) return next_device_change();
           show_present(*marks);
           device_change_ready(arrival);
           show_log();
           next_device_change();
         });
}

// The learner counts the cameras and opens each to read its port, with the
// waits of a parallel-flash camera, on a thread of its own; the window
// remembers the ports in the order they come.
void MultiWindow::learn_ports(bool arrival) {
  if (learner_.joinable()) learner_.join();
  learner_ = std::thread([this, arrival] {
    camera::CameraList list(port_);
    uint32_t count = 0;
    // A failed count leaves the list empty: no camera to learn.
    (void)camera::count_cameras(list, count);
    expected_count_ = static_cast<int>(count);
    for (uint32_t i = 0; arrival && i < count && !batch_.stopping(); ++i) {
      if (settings_.parallel_flash.burn) clock::sleep_ms(kParallelOpenDelayMs);
      camera::Camera temporary(list);
      // A camera that does not open leaves its identity empty and binds to no port.
      (void)temporary.open(bind_family(), static_cast<int>(i));
      camera::CameraIdentity identity;
      (void)temporary.read_identity(identity);
      // close always succeeds.
      (void)temporary.close();
      on_ui([this, identity] { remember_learned_port(identity); });
    }
    on_ui([this, arrival, count] {
      if (!arrival && count == 0 && port_dialog_open_) show_port_message("Please use the same camera plug in!");
      show_log();
      next_device_change();
    });
  });
}

void MultiWindow::remember_learned_port(const camera::CameraIdentity& identity) {
  int index = memory_.learned_count();
  if (memory_.remember_port(identity.hub_id, identity.port, index)) {
    std::string text = format("Port %02d remember!", index + 1);
    if (index < kPortCount - 1) text += format("  (plug-out and plug-in port %d)", index + 2);
    port_dialog_.fill_port_list();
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
void MultiWindow::device_change_ready(bool arrival) {
  uint32_t count = static_cast<uint32_t>(expected_count_.load());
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
}

void MultiWindow::device_change_finished(bool arrival) {
  if (arrival) {
    if (!settings_.preview.on) append_log("Please remove all camera!\r\n");
    return;
  }
  struct Still {
    uint32_t count = 0;
    std::array<bool, kPortCount> rows{};
  };
  auto still = std::make_shared<Still>();
  on_bus(
      [this, still] {
        still->count = enumerate();
        for (const camera::CameraListEntry& entry : list_.entries()) {
          int r = memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port);
          if (r >= 0) still->rows[static_cast<size_t>(r)] = true;
        }
      },
      [this, still] {
        for (int row = 0; row < kPortCount; ++row) {
          if (!still->rows[static_cast<size_t>(row)]) {
            rows_.jobs[static_cast<size_t>(row)].state = kPortEmpty;
            rows_.jobs[static_cast<size_t>(row)].progress = 0;
            rows_.clear_row(row);
          }
        }
        update_port_rows();
        show_camera_count(still->count);
        if (still->count == 0 && mode_.load() == kModeFinished) mode_ = kModeReady;
        show_log();
      });
}

// ---- scanning and binding ----

// A colour is set before the row's cells, whose change redraws the list.

void MultiWindow::mark_present_ports() { show_present(present_marks()); }

std::array<bool, kPortCount> MultiWindow::present_marks() {
  enumerate();
  std::array<bool, kPortCount> marks{};
  std::vector<camera::CameraListEntry> entries = list_.entries();
  for (size_t i = 0; i < entries.size() && i < kPortCount; ++i) {
    int r = memory_.find_remembered_port(entries[i].identity.hub_id, entries[i].identity.port);
    if (r >= 0) marks[static_cast<size_t>(r)] = true;
  }
  return marks;
}

void MultiWindow::show_present(const std::array<bool, kPortCount>& marks) {
  rows_.present = marks;
  for (int row = 0; row < kPortCount; ++row) {
    if (!rows_.present[static_cast<size_t>(row)]) rows_.clear_row(row);
  }
}

Status MultiWindow::bind_cameras_to_ports(camera::FamilyCode family) {
  Status result = kFail;
  size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    camera::Camera temporary(list_);
    Status opened = temporary.open(family, static_cast<int>(i));
    camera::CameraIdentity identity;
    if (opened == kOk) (void)temporary.read_identity(identity);
    if (identity.hub_id.empty()) {
      // A camera that cannot be opened is still placed by its list entry.
      if (auto entry = list_.entry(static_cast<int>(i))) identity = entry->identity;
    }
    // close always succeeds.
    (void)temporary.close();
    result = opened;
    int r = memory_.find_remembered_port(identity.hub_id, identity.port);
    if (r == -1) continue;
    PortJob& job = rows_.jobs[static_cast<size_t>(r)];
    if (opened != kOk) {
      job.state = kPortOpenFailed;
      continue;
    }
    if (!cameras_[static_cast<size_t>(r)]) make_row_camera(r);
    camera::Camera& cam = *cameras_[static_cast<size_t>(r)];
    // close always succeeds.
    (void)cam.close();
    result = cam.open(family, static_cast<int>(i));
    if (result == kOk) cam.publish();
    flash_cameras_[static_cast<size_t>(r)]->rebind();
    cam.hub_text = identity.hub_id;
  }
  return result;
}

void MultiWindow::make_row_camera(int row) {
  const auto r = static_cast<size_t>(row);
  flash_cameras_[r].reset();
  cameras_[r] = std::make_unique<camera::Camera>(list_);
  flash::EngineState state;
  state.load_own_definitions = definitions::station_definitions(definition_key_);
  flash_cameras_[r] = std::make_unique<flash::FlashCamera>(*cameras_[r], std::move(state));
  flash_cameras_[r]->assets = assets_;
}

int MultiWindow::scan_and_assign() {
  // What the worker does for the window ends first, and is shown.
  window_->loop().run_while_not([this] { return !bus_busy_.load(); });
  ScanFindings findings = gather_scan();
  apply_scan(findings);
  return static_cast<int>(findings.count);
}

// The scan's cameras are counted, opened and read on the worker; meanwhile
// no burn starts.
void MultiWindow::scan_in_background() {
  window_->set_enabled(ids::kBurn, false);
  auto findings = std::make_shared<ScanFindings>();
  on_bus([this, findings] { *findings = gather_scan(); }, [this, findings] { apply_scan(*findings); });
}

MultiWindow::ScanFindings MultiWindow::gather_scan() {
  ScanFindings findings;
  findings.count = enumerate();
  if (findings.count == 0) {
    // No camera answered the count: no row stays ready from a device change.
    for (PortJob& job : rows_.jobs) {
      if (job.state.load() == kPortReady) job.state = kPortEmpty;
    }
    return findings;
  }
  for (int row = 0; row < kPortCount; ++row) make_row_camera(row);
  for (PortJob& job : rows_.jobs) job.reset();
  // A row whose camera does not open shows that in its state.
  (void)bind_cameras_to_ports(bind_family());
  const std::array<bool, kPortCount> marks = present_marks();
  uint32_t k = 0;
  for (int row = 0; row < kPortCount && k < findings.count; ++row) {
    if (!marks[static_cast<size_t>(row)]) continue;
    findings.rows[static_cast<size_t>(row)].present = true;
    gather_row(row, static_cast<int>(k), findings.rows[static_cast<size_t>(row)]);
    ++k;
  }
  for (const camera::CameraListEntry& entry : list_.entries()) {
    if (memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port) != -1) continue;
    findings.unknown.emplace_back(entry.friendly_name,
                                  "hub " + entry.identity.hub_id + " port " + std::to_string(entry.identity.port));
  }
  find_silent_cameras(findings);
  return findings;
}

void MultiWindow::gather_row(int row, int k, ScanRow& found) {
  camera::Camera& cam = *cameras_[static_cast<size_t>(row)];
  camera::CameraIdentity identity;
  // An unread identity binds to no port.
  (void)cam.read_identity(identity);
  int r = memory_.find_remembered_port(identity.hub_id, identity.port);
  if (r == -1) return;  // a camera that did not open: see find_silent_cameras
  PortJob& job = rows_.jobs[static_cast<size_t>(row)];
  job.done = 0;
  job.state = k < settings_.batch.device_count ? kPortReady : kPortEmpty;
  job.port_index = row;
  job.remembered_index = r;
  job.hub_name = identity.hub_id;
  job.device_path = cam.engine ? cam.engine->device_path : std::string();
  job.cam = &cam;
  job.fc = flash_cameras_[static_cast<size_t>(row)].get();

  std::string image_file;
  int set_index;
  if (!settings_.device_sets.find_device_in_set) {
    if (settings_.device_sets.sets.size() <= static_cast<size_t>(k))
      settings_.device_sets.sets.resize(static_cast<size_t>(k) + 1);
    config::DeviceSet& set = settings_.device_sets.sets[static_cast<size_t>(k)];
    set.vid = identity.vid;
    set.pid = identity.pid;
    set.bcd = identity.bcd_device;
    set.rev = 0;
    if (settings_.device_sets.sets.empty()) settings_.device_sets.sets.resize(1);
    set_index = 0;
    image_file = settings_.device_sets.bin;
  } else {
    set_index = device_set_for_camera(cam, settings_, image_file);
  }
  if (set_index == -1) {
    found.bin_text = "Load bin fail.";
    return;
  }
  found.bin_text = image_file;
  RowValues values;
  std::string log;
  preview_job_values(settings_, settings_.device_sets.sets[static_cast<size_t>(set_index)], row, values, log);
  if (!log.empty()) append_log(log);
  found.values = std::move(values);
}

// A camera that is there but does not answer (it did not open, or the count
// could not even check it) takes part in the burn and fails its port, so that
// a batch never passes with a port left out unnoticed.
void MultiWindow::find_silent_cameras(ScanFindings& findings) {
  for (int row = 0; row < kPortCount; ++row) {
    ScanRow& found = findings.rows[static_cast<size_t>(row)];
    if (rows_.jobs[static_cast<size_t>(row)].state.load() != kPortOpenFailed) continue;
    found.present = found.silent = true;
    const PortMemoryEntry& entry = memory_[row];
    found.where = "hub " + entry.hub_name + " port " + std::to_string(entry.port_number);
  }
  for (const camera::CameraIdentity& identity : silent_cameras(port_, list_.entries())) {
    const int r = memory_.find_remembered_port(identity.hub_id, identity.port);
    if (r < 0 || findings.rows[static_cast<size_t>(r)].present) continue;
    ScanRow& found = findings.rows[static_cast<size_t>(r)];
    found.present = found.silent = true;
    found.where = "hub " + identity.hub_id + " port " + std::to_string(identity.port);
  }
  for (int row = 0; row < kPortCount; ++row) {
    const ScanRow& found = findings.rows[static_cast<size_t>(row)];
    if (!found.silent) continue;
    rows_.jobs[static_cast<size_t>(row)].state = kPortOpenFailed;
    findings.log += format("Camera No. %.2d (%s) does not answer: it is not ready and cannot be burned.\r\n", row + 1,
                           found.where.c_str());
  }
}

void MultiWindow::apply_scan(const ScanFindings& findings) {
  show_camera_count(findings.count);
  unknown_port_cameras_.clear();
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
      const ScanRow& found = findings.rows[static_cast<size_t>(row)];
      marks[static_cast<size_t>(row)] = found.present && !found.silent;
      rows_.silent[static_cast<size_t>(row)] = found.silent;
      rows_.verdicts[static_cast<size_t>(row)] = static_cast<uint8_t>(RowVerdict::kNone);
    }
    show_present(marks);
    for (int row = 0; row < kPortCount; ++row) {
      const ScanRow& found = findings.rows[static_cast<size_t>(row)];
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
      unknown_port_cameras_.push_back(where);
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
  if (unknown_port_cameras_.empty()) return;
  mode_ = kModeLearning;
  ui::Answer answer = window_->message_box("I don't know this port!, do you want to check saved port ?", "Question",
                                           ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNo);
  if (answer == ui::Answer::kYes) port_setting();
}

void MultiWindow::update_port_rows() {
  if (on_ui_thread()) {
    draw_rows();
    return;
  }
  // One redraw waits at a time: the rows are drawn from the jobs as they
  // are when it runs, so a busy window thread never falls behind.
  if (!rows_redraw_pending_.exchange(true)) {
    on_ui([this] {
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
  on_bus([this, count] { *count = enumerate(); },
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
  on_bus([] {},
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
