#include "multi/multi_window.h"

#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/text.h"
#include "camera/count_cameras.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "multi/job_image.h"
#include "multi/multi_window_ids.h"
#include "multi/port_state.h"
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
    : port_(port), burner_(burner), store_(std::move(store)), list_(port) {
  for (int i = 0; i < kPortCount; ++i) jobs_[static_cast<size_t>(i)].port_index = i;
}

MultiWindow::~MultiWindow() {
  port_.set_event_listener(nullptr);
  stop_workers();
  *alive_ = false;
}

void MultiWindow::on_init(ui::Window& window) {
  window_ = &window;
  ui_thread_ = std::this_thread::get_id();
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  port_.set_event_listener([this, alive, &window](const device::DeviceEvent& event) {
    window.post([this, alive, event] {
      if (*alive) on_device_change(event);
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
  window.set_visible(ids::kToolSetting, settings_.show_setting == 1);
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
             config::device_set_count_notice(settings_.device_set_count));
  mode_ = memory_.load(store_) ? kModeReady : kModeLearning;
  window.set_title(std::string(settings_.pf_burn == 1 ? "Arvelon Parallel Flash Multi-Burning Tool "
                                                      : "Arvelon Serial Flash Multi-Burning Tool ") +
                   "v2.0.3.3c");
  uint32_t count = enumerate();
  if (count > 0) {
    window.set_timer(ids::kScanTimer, kStartScanMs);
    append_log("Scanning...\r\n");
    show_log();
  }
}

void MultiWindow::read_settings() {
  const config::SettingsFile file = config::find_settings_file(config::SettingsReader::kMultiWindow);
  settings_ = config::read_multi_window_settings(file);
  settings_path_ = file.path;
  line_settings_ = line::read_line_settings(file.path);
  definition_key_ = flash::kBuiltinDefinitionKey;
  const std::string key_text = config::read_text(file.path, config::keys::ExtensionKey);
  if (std::optional<flash::DefinitionKey> key = flash::definition_key_from_setting(key_text)) definition_key_ = *key;
  assets_ = {.loader_image = config::read_text(file.path, config::keys::LoaderImage),
             .boot_block = config::read_text(file.path, config::keys::BootBlock)};
  config::apply_parallel_flash_rule(settings_.strings, settings_.pf_burn, settings_.pf_string_loc);
}

uint32_t MultiWindow::enumerate() {
  uint32_t count = 0;
  // A failed count leaves the list empty: no camera to bind.
  (void)camera::count_cameras(list_, count);
  expected_count_ = static_cast<int>(count);
  return count;
}

void MultiWindow::show_camera_count(uint32_t found) {
  window_->set_text(ids::kCameraCount, format("%02d/%02d", static_cast<int>(found), settings_.multi_device_count));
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
    start_preview(static_cast<int>(timer_id - ids::kPreviewStartTimer));
  } else if (timer_id >= ids::kPreviewEndTimer && timer_id < ids::kPreviewEndTimer + kPortCount) {
    end_preview(static_cast<int>(timer_id - ids::kPreviewEndTimer));
  } else if (timer_id == ids::kParallelTimer) {
    on_parallel_timer();
  } else if (timer_id == ids::kScanTimer) {
    window.kill_timer(ids::kScanTimer);
    if (!burning_.load()) scan_and_assign();
  }
}

void MultiWindow::on_close(ui::Window& window) {
  window.loop().kill_timer(wait_timer_key());
  stop_workers();
  window.end_dialog(ui::IDCANCEL);
}

// ---- device changes ----

void MultiWindow::on_device_change(const device::DeviceEvent& event) {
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
  device_change_ready(arrival);
  show_log();
  next_device_change();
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
    for (uint32_t i = 0; arrival && i < count && !stopping_.load(); ++i) {
      if (settings_.pf_burn == 1) clock::sleep_ms(kParallelOpenDelayMs);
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
  memory_.clear();
  mode_ = kModeLearning;
  window_->kill_timer(ids::kScanTimer);
  // The removal messages are the dialog's; the command line shows them too.
  port_dialog_open_ = true;
}

bool MultiWindow::save_port_memory() { return memory_.save(store_); }

void MultiWindow::device_change_ready(bool arrival) {
  mark_present_ports();  // counts: its count is the expected one now
  uint32_t count = static_cast<uint32_t>(expected_count_.load());
  append_log(arrival ? "camera plug in!\r\n" : "camera plug out!\r\n");
  show_camera_count(count);
  for (int row = 0; row < kPortCount; ++row) {
    PortJob& job = jobs_[static_cast<size_t>(row)];
    job.done = 0;
    job.progress = 0;
    if (present_[static_cast<size_t>(row)]) {
      job.state = kPortReady;
    } else {
      job.state = kPortEmpty;
      clear_row(row);
    }
  }
  update_port_rows();
  append_log("\r\n");
  if (static_cast<int>(count) == settings_.multi_device_count) {
    append_log("Re-Scanning...\r\n");
    show_log();
    window_->set_timer(ids::kScanTimer, kFullSetScanMs);
  } else {
    window_->set_enabled(ids::kBurn, false);
  }
}

void MultiWindow::device_change_finished(bool arrival) {
  if (arrival) {
    if (settings_.preview == 0) append_log("Please remove all camera!\r\n");
    return;
  }
  uint32_t count = enumerate();
  std::array<bool, kPortCount> still{};
  for (const camera::CameraListEntry& entry : list_.entries()) {
    int r = memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port);
    if (r >= 0) still[static_cast<size_t>(r)] = true;
  }
  for (int row = 0; row < kPortCount; ++row) {
    if (!still[static_cast<size_t>(row)]) {
      jobs_[static_cast<size_t>(row)].state = kPortEmpty;
      jobs_[static_cast<size_t>(row)].progress = 0;
      clear_row(row);
    }
  }
  update_port_rows();
  show_camera_count(count);
  if (count == 0) mode_ = kModeReady;
}

// ---- scanning and binding ----

void MultiWindow::clear_row(int row) {
  set_row_colour(row, kEmptyRowColour);
  window_->set_cell(ids::kPortList, row, ids::kColStat, "--");
  for (int col = ids::kColProgress; col <= 8; ++col) window_->set_cell(ids::kPortList, row, col, "");
}

// A colour is set before the row's cells, whose change redraws the list.
void MultiWindow::set_row_colour(int row, uint32_t colour) { row_colours_[static_cast<size_t>(row)] = colour; }

std::array<uint32_t, kPortCount> MultiWindow::filled_row_colours() {
  std::array<uint32_t, kPortCount> colours;
  colours.fill(kEmptyRowColour);
  return colours;
}

void MultiWindow::mark_present_ports() {
  enumerate();
  std::array<bool, kPortCount> marks{};
  std::vector<camera::CameraListEntry> entries = list_.entries();
  for (size_t i = 0; i < entries.size() && i < kPortCount; ++i) {
    int r = memory_.find_remembered_port(entries[i].identity.hub_id, entries[i].identity.port);
    if (r >= 0) marks[static_cast<size_t>(r)] = true;
  }
  present_ = marks;
  for (int row = 0; row < kPortCount; ++row) {
    if (!present_[static_cast<size_t>(row)]) clear_row(row);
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
    PortJob& job = jobs_[static_cast<size_t>(r)];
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
  state.definition_key = definition_key_;
  flash_cameras_[r] = std::make_unique<flash::FlashCamera>(*cameras_[r], std::move(state));
  flash_cameras_[r]->assets = assets_;
}

int MultiWindow::scan_and_assign() {
  uint32_t count = enumerate();
  show_camera_count(count);
  if (count > 0) {
    mode_ = kModeReady;
    for (int row = 0; row < kPortCount; ++row) {
      make_row_camera(row);
      auto& preview = previews_[static_cast<size_t>(row)];
      if (!preview)
        preview =
            std::make_unique<camera::CapturePreview>(port_, settings_.preview_popup != 0, ids::kPreviewOutput + row);
    }
    for (PortJob& job : jobs_) job.reset();
    // A row whose camera does not open shows that in its state.
    (void)bind_cameras_to_ports(bind_family());
    mark_present_ports();
    uint32_t k = 0;
    for (int row = 0; row < kPortCount && k < count; ++row) {
      if (!present_[static_cast<size_t>(row)]) continue;
      assign_row(row, static_cast<int>(k), count);
      ++k;
    }
    ask_about_unknown_ports();
  } else {
    unknown_port_cameras_.clear();
  }
  show_log();
  update_port_rows();
  window_->set_enabled(ids::kBurn, true);
  return static_cast<int>(count);
}

void MultiWindow::assign_row(int row, int k, uint32_t) {
  camera::Camera& cam = *cameras_[static_cast<size_t>(row)];
  camera::CameraIdentity identity;
  // An unread identity binds to no port.
  (void)cam.read_identity(identity);
  int r = memory_.find_remembered_port(identity.hub_id, identity.port);
  if (r == -1) return;  // asked about after the rows (ask_about_unknown_ports)
  PortJob& job = jobs_[static_cast<size_t>(row)];
  job.done = 0;
  job.state = k < settings_.multi_device_count ? kPortReady : kPortEmpty;
  job.port_index = row;
  job.remembered_index = r;
  job.hub_name = identity.hub_id;
  job.device_path = cam.engine ? cam.engine->device_path : std::string();
  job.cam = &cam;
  job.fc = flash_cameras_[static_cast<size_t>(row)].get();
  job.preview = previews_[static_cast<size_t>(row)].get();

  std::string image_file;
  int set_index;
  if (settings_.find_device_in_set == 0) {
    if (settings_.device_sets.size() <= static_cast<size_t>(k))
      settings_.device_sets.resize(static_cast<size_t>(k) + 1);
    config::DeviceSet& set = settings_.device_sets[static_cast<size_t>(k)];
    set.vid = identity.vid;
    set.pid = identity.pid;
    set.bcd = identity.bcd_device;
    set.rev = 0;
    if (settings_.device_sets.empty()) settings_.device_sets.resize(1);
    set_index = 0;
    image_file = settings_.bin;
  } else {
    set_index = device_set_for_camera(cam, settings_, image_file);
  }
  if (set_index == -1) {
    window_->set_cell(ids::kPortList, row, ids::kColBin, "Load bin fail.");
    return;
  }
  window_->set_cell(ids::kPortList, row, ids::kColBin, image_file);
  RowValues values;
  std::string log;
  preview_job_values(settings_, settings_.device_sets[static_cast<size_t>(set_index)], row, values, log);
  if (!log.empty()) append_log(log);
  window_->set_cell(ids::kPortList, row, ids::kColVidPid, values.vid_pid);
  for (int s = 0; s < 3; ++s) {
    if (!values.strings[static_cast<size_t>(s)].empty()) {
      window_->set_cell(ids::kPortList, row, ids::kColSerial + s, values.strings[static_cast<size_t>(s)]);
    }
  }
}

// A camera on a port that was never learned has no row: it would stay
// unprogrammed while the others burn, so the operator is asked to learn its
// port, and the log names it.
void MultiWindow::ask_about_unknown_ports() {
  unknown_port_cameras_.clear();
  for (const camera::CameraListEntry& entry : list_.entries()) {
    if (memory_.find_remembered_port(entry.identity.hub_id, entry.identity.port) != -1) continue;
    const std::string where = "hub " + entry.identity.hub_id + " port " + std::to_string(entry.identity.port);
    unknown_port_cameras_.push_back(where);
    append_log("Camera \"" + entry.friendly_name + "\" on " + where + " is on a port that was never learned.\r\n");
  }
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

void MultiWindow::draw_rows() {
  if (mode_.load() <= kModeLearning) return;
  for (int row = 0; row < kPortCount; ++row) {
    const PortJob& job = jobs_[static_cast<size_t>(row)];
    uint8_t state = job.state.load();
    set_row_colour(row, state_colour(state));
    window_->set_cell(ids::kPortList, row, ids::kColStat, stat_text(state));
    window_->set_cell(ids::kPortList, row, ids::kColProgress, progress_text(job.progress.load()));
    if (std::optional<std::string> text = status_text(state)) {
      window_->set_cell(ids::kPortList, row, ids::kColStatus, *text);
    }
  }
}

// ---- buttons ----

void MultiWindow::port_setting() {
  port_dialog_.camera_count = static_cast<int>(enumerate());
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
  window_->kill_timer(ids::kScanTimer);
  append_log("Re-Scanning...\r\n");
  show_log();
  if (scan_and_assign() >= 1) mode_ = kModeReady;
}

void MultiWindow::tool_setting() {
  // New settings and a scan would change what the workers are reading.
  if (burning_.load()) return;
  config::SettingsFile file = config::find_settings_file(config::SettingsReader::kMultiWindow);
  config::StringRuleSet rules = settings_.strings;
  toolconfig::ToolConfigDialog dialog(file.path, rules);
  ui::Window child(window_->loop(), window_->prompter());
  if (child.run_modal(dialog) != ui::IDOK) return;
  read_settings();
  show_options();
  scan_and_assign();
}

}  // namespace burnbox::multi
