#include "single/single_window.h"

#include <algorithm>

#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "config/result_file.h"
#include "config/settings_access.h"
#include "config/settings_keys.h"
#include "config/stress_log.h"
#include "definitions/definition_cipher.h"
#include "flash/chip_reset.h"
#include "flash/flash_type_table.h"
#include "platform/folders.h"
#include "platform/key_state.h"
#include "platform/process_memory.h"
#include "single/exit_codes.h"
#include "single/title_text.h"
#include "single/window_controls.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kTitlePeriodMs = 1000;
constexpr uint32_t kFamilyMResetMs = 500;

// Controls hidden until the settings show them.
constexpr int kHiddenAtStart[] = {ids::kCombo,
                                  ids::kDump,
                                  ids::kErase,
                                  ids::kFastDl,
                                  ids::kStringsCurLabel,
                                  ids::kManufacturerLabel,
                                  ids::kProductLabel,
                                  ids::kSerialLabel,
                                  ids::kNewLabel,
                                  ids::kCurManufacturer,
                                  ids::kNewManufacturer,
                                  ids::kCurProduct,
                                  ids::kNewProduct,
                                  ids::kCurSerial,
                                  ids::kNewSerial,
                                  ids::kRework,
                                  ids::kPreview,
                                  ids::kTest2,
                                  ids::kPreviewLabel,
                                  ids::kTest,
                                  ids::kOutputLogFile,
                                  ids::kLedOn,
                                  ids::kLedOff,
                                  ids::kStringOnly,
                                  ids::kCustomFlash,
                                  ids::kStressCheck,
                                  ids::kStressTimes,
                                  ids::kStressProgress,
                                  ids::kIni,
                                  ids::kSupportList};

}  // namespace

SingleWindow::SingleWindow(device::DevicePort& port, CommandLineState command_line)
    : port_(port), list_(port), cmd_(std::move(command_line)) {}

SingleWindow::~SingleWindow() {
  // The listener goes first, so that no device event calls into the object while the threads are
  // being waited for.
  port_.set_event_listener({});
  join_threads();
}

void SingleWindow::join_threads() {
  sequence_.join();
  job_runner_.join();
  flash_commands_.join();
  flash_head_read_.finish();
}

// Built anew on each call, because command-line mode can still be switched on by the settings or
// by an image argument after the start.
config::RecordMode SingleWindow::record_mode() const {
  return {.stress_test = stress_checked_.load(), .command_line = cmd_.command_line_mode, .silent = cmd_.silent_mode};
}

std::string SingleWindow::log_text() const { return log_.text(); }

// The worker appends too; the box itself is only touched on the UI thread.
void SingleWindow::append_log(const std::string& text) {
  log_.append(text);
  if (std::this_thread::get_id() == ui_thread_) {
    show_log();
  } else if (window_ != nullptr) {
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) show_log();
    });
  }
}

void SingleWindow::show_log() {
  if (window_ == nullptr) return;
  // Sets the complete text each time, so calls posted in quick succession may run late without
  // losing or doubling a line.
  window_->set_text(ids::kLog, log_text());
}

void SingleWindow::show_status(int picture) {
  if (window_ != nullptr) window_->set_picture(ids::kStatusPanel, picture);
}

void SingleWindow::on_init(ui::Window& window) {
  window_ = &window;
  sequence_.attach(window, alive_);
  stress_.attach(window);
  device_changes_.attach(window);
  job_runner_.attach(window);
  preview_.attach(window);
  flash_commands_.attach(window, alive_);
  dialogs_.attach(window);
  download_dispatch_.attach(window);
  ui_thread_ = std::this_thread::get_id();
  window.set_title(kCaption);
  for (int id : kHiddenAtStart) window.set_visible(id, false);
  window.set_enabled(ids::kDownload, false);
  window.set_text(ids::kDownload, "Download ALL");
  window.set_enabled(ids::kPreview, false);
  window.set_enabled(ids::kOutputLogFile, false);
  window.set_text(ids::kStressProgress, "0 /");
  for (int id : {ids::kDevBcd, ids::kDevPid, ids::kDevVid}) window.set_text(id, " ____ ");
  for (int id : {ids::kFileBcd, ids::kFilePid, ids::kFileVid}) window.set_text(id, " ____");
  window.set_text(ids::kFlashTypeLabel, "Flash type:");

  port_.set_event_listener([this, alive = std::weak_ptr<bool>(alive_)](const device::DeviceEvent& event) {
    if (alive.expired() || window_ == nullptr) return;
    window_->post([this, alive, event] {
      if (alive.lock() && !ended_) on_device_change(event);
    });
  });
  idle_ = true;
  program_folder_ = platform::program_folder();
  image_lookup_.set_temp_folder(platform::temp_folder());
  start_devices();
}

void SingleWindow::start_devices() {
  window_->set_title(std::string(kCaption) + " ");
  window_->set_visible(ids::kRework, false);
  busy_ = false;
  window_->set_checked(ids::kOutputLogFile, false);
  config::set_burn_log_enabled(false);

  settings_file_ = config::find_settings_file(config::SettingsReader::kSingleWindow);
  append_log(config::settings_load_banner(settings_file_));
  if (const std::string notice = config::settings_file_notice(settings_file_); !notice.empty()) {
    append_log(notice);
    config::write_status_line(" " + notice.substr(0, notice.size() - 2), record_mode());
  }
  definition_key_ = definitions::kBuiltinDefinitionKey;
  const std::string key_text = config::read_text(settings_file_.path, config::keys::ExtensionKey);
  if (std::optional<definitions::DefinitionKey> key = definitions::definition_key_from_setting(key_text))
    definition_key_ = *key;
  assets_ = {.loader_image = config::read_text(settings_file_.path, config::keys::LoaderImage),
             .boot_block = config::read_text(settings_file_.path, config::keys::BootBlock)};

  // The window is drawn and answers while its first list is built.
  device_changes_.rebuild_then([this] { start_with_cameras(); });
}

void SingleWindow::start_with_cameras() {
  cameras_listed_ = true;
  if (device_changes_.cameras().empty() && refuse_chosen_camera_held_elsewhere()) return;
  if (device_changes_.cameras().empty() && (cmd_.silent_mode || cmd_.dump_mode)) {
    append_log("No camera found.\r\n");
    config::write_burn_log("No camera found.");
    std::string reason = "no camera was found";
    // Only the chosen camera is counted: name it.
    if (cmd_.hardware_id_given) {
      reason = "no camera's device id matches -HWID \"" + cmd_.hardware_id_filter +
               "\" (none is attached, or another process is burning it)";
      append_log(reason + "\r\n");
    }
    end_process(kExitNoCamera, reason);
    return;
  }
  exit_code_ = kExitListBuilt;
  if (on_cameras_listed_) on_cameras_listed_();
  window_->select_row(ids::kCameraList, 0);

  read_settings();
  apply_settings();
  preview_.create();
  select_camera_then([this] {
    if (settings_file_.kind == config::kCedarIni) preview_.show_at_start();
    show_controls_for_settings(*window_, settings_);
    family_m_start_up_check();
    window_->set_timer(timers::kTitle, kTitlePeriodMs);
  });
}

void SingleWindow::read_settings() {
  config::set_burn_log_enabled(false);
  settings_ = config::read_single_window_settings(settings_file_);
  job_runner_.read_line_settings(settings_file_.path);
  append_log(config::device_set_count_notice(settings_.images.device_set_count));
  config::set_burn_log_enabled(settings_.command_line.write_log == 1);
  auto_download_check_version_ = settings_.start.auto_dl_check_ver;
  preview_.set_setting(settings_.after_download.preview);
}

void SingleWindow::apply_settings() {
  ui::Window& w = *window_;
  rework_ = settings_.burn.rework == 1;
  w.set_checked(ids::kRework, rework_);
  w.set_visible(ids::kRework, settings_.burn.rework == 1 || settings_.window.show_rework == 1);
  w.set_text(ids::kDownload, rework_ ? "Re-Work" : "Download");
  if (settings_.start.download_all == 1) {
    w.set_text(ids::kDownload, "Download All");
    preview_.set_setting(0);
    w.set_checked(ids::kPreview, false);
    w.set_enabled(ids::kPreview, false);
    last_device_ = false;
  } else {
    last_device_ = true;
  }
  if (preview_.on()) {
    w.set_checked(ids::kPreview, true);
    w.set_visible(ids::kPreview, true);
  }
  if (settings_.command_line.cmd_line_mode == 1) cmd_.command_line_mode = true;
  if (settings_.command_line.cmd_line_msg == 1) cmd_.message_boxes = true;
  if (settings_file_.kind == config::kCedarIni) {
    w.set_enabled(ids::kPreview, true);
    w.set_visible(ids::kPreview, true);
    w.set_checked(ids::kRework, false);
    w.set_visible(ids::kRework, false);
    rework_ = false;
  }
  if (image_.path.empty()) image_.path = (program_folder_ / settings_.images.start_image).string();
}

// Family 'm' controllers that come up with register 0x2517 at 4 need a
// restart before they can be programmed.
void SingleWindow::family_m_start_up_check() {
  bool handled = false;
  for (auto& cam : device_changes_.cameras()) {
    if (!cam->opened() || !camera::facts_of(cam->family()).start_up_may_need_boot_bit) continue;
    uint8_t value = 0;
    if (cam->cam->read_register(camera::reg::kStartUpState, value) != kOk || value != camera::reg::kNeedsBootBit)
      continue;
    busy_ = true;
    uint8_t bits = 0;
    // Best effort: a camera that keeps its state is found again at the next arrival.
    (void)cam->cam->read_register(camera::reg::kBootBit, bits);
    (void)cam->cam->write_register(camera::reg::kBootBit, static_cast<uint8_t>(bits | camera::reg::kBootBitMask));
    flash::XuLink& link = cam->link();
    flash::reset_chip(link);
    handled = true;
  }
  if (handled) window_->set_timer(timers::kFamilyMReset, kFamilyMResetMs);
}

void SingleWindow::update_title() {
  window_->set_title(window_title(settings_.parallel_flash.pf_burn == 1, window_->checked(ids::kRework),
                                  platform::process_working_set_bytes()));
}

void SingleWindow::on_command(ui::Window& window, int control_id) {
  if (ended_) return;
  if (sequence_.defer([this, &window, control_id] { on_command(window, control_id); })) return;
  // The dialogs change settings and the Custom Flash dialog drives the
  // camera: none of them while a job works with both.
  const bool needs_idle = control_id == ids::kConfig || control_id == ids::kStringRules ||
                          control_id == ids::kCustomFlash || control_id == ids::kErase || control_id == ids::kIni;
  if (needs_idle && (!idle_ || flash_commands_.running())) return;
  // The family 'l' flash read beside the window ends first, waited for on
  // the window's timer; Download ALL waits for it in its own way.
  if (control_id != ids::kDownload && !flash_head_read_.over()) {
    after_background_read([this, &window, control_id] { on_command(window, control_id); });
    return;
  }
  flash_head_read_.finish();
  switch (control_id) {
    case ids::kDownload:
      // A click that waited for a sequence's end reaches a button the job
      // disabled meanwhile: as on a disabled button, nothing happens.
      if (window_->enabled(ids::kDownload)) download_dispatch_.download();
      break;
    case ids::kChooseImage:
      choose_image();
      break;
    case ids::kCameraList:
      select_camera();
      break;
    case ids::kDump:
      flash_commands_.dump();
      break;
    case ids::kErase:
      flash_commands_.erase();
      break;
    case ids::kRework:
      toggle_rework();
      break;
    case ids::kPreview:
      preview_.set_setting(window_->checked(ids::kPreview) ? 1 : 0);
      break;
    case ids::kTest:
      device_changes_.refresh(true);
      break;
    case ids::kTest2:
      device_changes_.refresh(false);
      break;
    case ids::kLedOn:
      flash_commands_.set_leds(true);
      break;
    case ids::kLedOff:
      flash_commands_.set_leds(false);
      break;
    case ids::kStressCheck:
      stress_checked_ = window_->checked(ids::kStressCheck);
      stress_button_caption();
      break;
    case ids::kConfig:
      dialogs_.open_config();
      break;
    case ids::kStringRules:
      dialogs_.open_string_rules();
      break;
    case ids::kStringOnly:
      dialogs_.toggle_string_only();
      break;
    case ids::kCustomFlash:
      dialogs_.open_custom_flash();
      break;
    case ids::kIni:
      dialogs_.open_settings_file();
      break;
    case ids::kExit:
      end_process(exit_code_, "the window was closed");
      break;
    default:
      break;  // FastDL, Output Log File, Support List and the labels do nothing
  }
}

void SingleWindow::on_activate() {
  // Indexed by status_state_, so the order must match the state values. A value beyond the table
  // leaves the picture as it is.
  constexpr int kStatePictures[] = {pictures::kNeutral, pictures::kSuccess, pictures::kFail, pictures::kRunning};
  const uint8_t state = status_state_;
  if (state < std::size(kStatePictures)) show_status(kStatePictures[state]);
  focused_control_ = ids::kFlashName;
}

bool SingleWindow::on_key(int key) {
  constexpr int kEnter = 0x0D;
  constexpr int kEscape = 0x1B;
  if (key == kEnter || key == kEscape) return true;
  if (key == '8' && platform::key_held(platform::Key::kG)) {
    if (!sequence_.defer([this] { dialogs_.open_custom_flash(); })) dialogs_.open_custom_flash();
    return true;
  }
  return false;
}

void SingleWindow::on_timer(ui::Window& window, uint32_t timer_id) {
  if (ended_ || sequence_.defer_timer(timer_id)) return;
  switch (timer_id) {
    case timers::kPause:
      sequence_.on_pause_timer();
      break;
    case timers::kTitle:
      update_title();
      break;
    case timers::kProgress:
      job_runner_.on_progress_timer();
      break;
    case timers::kSettle:
      job_runner_.on_settle_timer();
      break;
    case timers::kDispatch:
      download_dispatch_.on_dispatch_timer();
      break;
    case timers::kAutoDownload:
      window.kill_timer(timer_id);
      download_dispatch_.download();
      break;
    case timers::kArrival:
      window.kill_timer(timer_id);
      device_changes_.refresh(true);
      break;
    case timers::kRemoval:
      window.kill_timer(timer_id);
      device_changes_.refresh(false);
      break;
    case timers::kFamilyMReset:
      window.kill_timer(timer_id);
      busy_ = false;
      device_changes_.refresh(true);
      break;
    case timers::kFlashInfoWait:
      download_dispatch_.on_flash_info_timer();
      break;
    case timers::kPreviewEnd:
      on_preview_end_timer();
      break;
    default:
      window.kill_timer(timer_id);
      break;
  }
}

void SingleWindow::on_close(ui::Window& window) {
  // A job's end or a refresh under way finishes first: its result files
  // and burn record are written as they would be without the close.
  if (sequence_.defer([this, &window] { on_close(window); })) return;
  if (job_runner_.close_after_job()) return;
  end_process(exit_code_, device_changes_.cameras().empty() ? "stopped while waiting for a camera, no camera was found"
                                                            : "stopped");
}

// Ends the window with `code`, which the process then exits with. Handlers
// stop at once once it has run.
void SingleWindow::end_process(int code, const std::string& reason) {
  if (ended_) return;
  ended_ = true;
  exit_code_ = code;
  // A script reads Result.txt: a run that did not pass must not leave the
  // pass of an earlier run (or of an earlier camera) behind.
  if (cmd_.command_line_mode && code != kExitSuccess && written_result_ != WrittenResult::kFail) {
    const config::RecordMode mode = record_mode();
    config::write_status_line(format(" Run ended without a pass (exit code %d): %s", code & 0xFF,
                                     reason.empty() ? "no camera was burned" : reason.c_str()),
                              mode);
    config::write_result_file(false, mode);
    written_result_ = WrittenResult::kFail;
  }
  port_.set_event_listener({});
  preview_.end();
  window_->end_dialog(code);
}

void SingleWindow::release_all() {
  selection_.camera = nullptr;
  for (auto& cam : device_changes_.cameras()) cam->release();
  device_changes_.cameras().clear();
  replacement_camera_.reset();
}

int SingleWindow::answer_query(int message) {
  switch (message) {
    case kWmAppPowerCheck:
      return power_check();
    case kWmAppDeviceMatched:
      return selection_.device_matched ? 1 : 0;
    case kWmAppImageLoaded:
      return image_.loaded ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace burnbox::single
