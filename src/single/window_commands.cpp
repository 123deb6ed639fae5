#include <fstream>

#include "base/clock.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "config/settings_access.h"
#include "config/stress_log.h"
#include "definitions/custom_flash_dialog.h"
#include "families/facts_registry.h"
#include "flash/chip_reset.h"
#include "flash/flash_detection.h"
#include "platform/editor.h"
#include "rules/string_rule_dialog.h"
#include "single/engine_calls.h"
#include "single/single_window.h"
#include "toolconfig/tool_config_dialog.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kParallelDumpSize = 0x10000;
constexpr uint32_t kParallelReadSize = 0x20000;

bool write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int SingleWindow::run_dialog(ui::Controller& dialog) {
  ui::Window child(window_->loop(), window_->prompter());
  return child.run_modal(dialog);
}

void SingleWindow::choose_image() {
  ui::FileDialog dialog{.save = false,
                        .folder = false,
                        .title = "Please select a bin file",
                        .filter = "BIN Files|*.bin||",
                        .initial_path = (program_folder_ / "*.bin").string()};
  std::optional<std::string> chosen = window_->file_dialog(dialog);
  if (!chosen) return;
  image_.path = *chosen;
  if (!load_image(image_.path)) {
    append_log("load \r\n  \"" + image_.path + "\"\r\n fail.\r\n");
    return;
  }
  window_->set_enabled(ids::kDownload, true);
  clear_job_verdict();
  status_state_ = kStateIdle;
  show_status(pictures::kNeutral);
  window_->set_progress(ids::kProgress, 0);
}

// Family 'o' controllers with two flash banks show one bank at a time.
bool SingleWindow::read_whole_flash(WindowCamera& cam, std::span<uint8_t> buffer, flash::FlashType type) {
  if (!camera::facts_of(cam.family()).may_have_two_banks)
    return engine::read_flash(cam, buffer, type, buffer.size()) == kOk;
  uint8_t banks = 0;
  // Unread, the layout would read as one bank, and the second half as a copy
  // of the first.
  if (cam.cam->read_register(camera::reg::kBankLayout, banks) != kOk) return false;
  if (banks < camera::reg::kTwoBanks) return engine::read_flash(cam, buffer, type, buffer.size()) == kOk;
  uint8_t kept = 0;
  // A failed read leaves bank 0 to select again at the end.
  (void)cam.cam->read_register(camera::reg::kBankSelect, kept);
  const size_t half = buffer.size() / 2;
  // A bank that was not selected would be read as a second copy of the other.
  bool ok = cam.cam->write_register(camera::reg::kBankSelect, 0) == kOk;
  ok = engine::read_flash(cam, buffer.first(half), type, static_cast<uint32_t>(half)) == kOk && ok;
  ok = cam.cam->write_register(camera::reg::kBankSelect, 1) == kOk && ok;
  ok = engine::read_flash(cam, buffer.subspan(half), type, static_cast<uint32_t>(half)) == kOk && ok;
  // Restoring the bank that was shown is best effort; both halves were read.
  (void)cam.cam->write_register(camera::reg::kBankSelect, kept);
  return ok;
}

void SingleWindow::start_dump() {
  if (dump_running_) return;
  std::optional<std::string> path = window_->file_dialog(
      {.save = true, .folder = false, .title = "Dump", .filter = "BIN Files|*.bin||", .initial_path = "DUMP_BIN.bin"});
  if (!path) return;
  status_state_ = kStateIdle;
  if (selection_.camera == nullptr) {
    replacement_camera_ = std::make_unique<WindowCamera>(list_, definition_key_, assets_);
    // A camera that does not open is refused below.
    (void)replacement_camera_->open(
        settings_.parallel_flash.pf_burn == 1 ? families::parallel_flash_family() : camera::kFamilyAny, selection_.row);
    selection_.camera = replacement_camera_.get();
  }
  if (!selection_.camera->opened()) {
    append_log("Driver Connection Fail\r\n");
    return;
  }
  if (dump_thread_.joinable()) dump_thread_.join();
  dump_running_ = true;
  window_->set_progress(ids::kProgress, 0);
  clear_job_verdict();
  show_status(pictures::kRunning);
  dump_thread_ = std::thread([this, file = *path] { dump_flash_to_file(file); });
}

// Reads the flash beside the window and writes it to the chosen file. The
// window stays usable, but leaves the camera to the dump until it is over.
void SingleWindow::dump_flash_to_file(std::string path) {
  WindowCamera& cam = *selection_.camera;
  // A flash loader family's read restarts the camera: plugging must leave it alone meanwhile.
  const bool restarts_for_read = camera::runs_flash_loader(cam.family());
  if (restarts_for_read) busy_ = true;
  std::vector<uint8_t>& buffer = dump_buffer_;
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  bool read = false;
  size_t size = kParallelDumpSize;
  if (settings_.parallel_flash.pf_burn == 1) {
    read = engine::read_parallel(cam, std::span<uint8_t>(buffer).first(kParallelDumpSize));
  } else if (settings_.burn.is_mcm == 1) {
    read = engine::dump_parallel(cam, std::span<uint8_t>(buffer).first(kParallelReadSize));
  } else {
    flash::XuLink& link = cam.link();
    size = flash::flash_size_for_type({link, cam.state(), job_flash_type_});
    if (size > buffer.size()) buffer.resize(size, 0xFF);
    read = read_whole_flash(cam, std::span<uint8_t>(buffer).first(size), job_flash_type_);
  }
  if (restarts_for_read) busy_ = false;
  std::string text;
  int picture = pictures::kSuccess;
  if (!read) {
    text = "Read flash fail.\r\n";
    picture = pictures::kFail;
  } else if (!write_file(path, std::span<const uint8_t>(buffer).first(size))) {
    text = "Create dump file : \"" + path + "\"\r\nfail. \r\n";
    picture = pictures::kFail;
  } else {
    text = std::string(settings_.parallel_flash.pf_burn == 1 ? "DUMP internal Parallel Flash to\r\n"
                                                             : "DUMP internal Serial Flash to\r\n") +
           path + "\r\n";
  }
  append_log(text);
  window_->post([this, picture, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    show_status(picture);
    window_->set_progress(ids::kProgress, 100);
    dump_running_ = false;
    if (device_changes_.take_missed_event()) window_->set_timer(timers::kArrival, 100);
  });
}

// The erase and the chip's restart run beside the window, which leaves the
// camera to them until they are over, as it does for a dump.
void SingleWindow::erase() {
  if (selection_.camera == nullptr || dump_running_ || !idle_) return;
  if (dump_thread_.joinable()) dump_thread_.join();
  dump_running_ = true;
  dump_thread_ = std::thread([this, cam = selection_.camera, type = flash_type_] {
    const Status result = engine::erase_flash(*cam, type);
    append_log(result == kOk ? "Erase SF ok.\r\n" : "Erase SF fail.\r\n");
    flash::reset_chip(cam->link());
    window_->post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      dump_running_ = false;
      show_log();
      if (device_changes_.take_missed_event()) window_->set_timer(timers::kArrival, 100);
    });
  });
}

void SingleWindow::toggle_rework() {
  rework_ = window_->checked(ids::kRework);
  window_->set_text(ids::kDownload, rework_ ? "Re-Work" : "Download");
}

void SingleWindow::toggle_preview() { preview_setting_ = window_->checked(ids::kPreview) ? 1 : 0; }

void SingleWindow::set_leds(bool on) {
  if (selection_.camera == nullptr || dump_running_ || !idle_) return;
  write_leds(*selection_.camera, on);
}

void SingleWindow::write_leds(WindowCamera& cam, bool on) {
  if (!cam.opened()) return;
  const uint8_t value = on ? 0xFF : 0xFD;
  // The lights are a signal to the operator only.
  (void)cam.cam->write_register(camera::reg::kLedA, value);
  (void)cam.cam->write_register(camera::reg::kLedB, value);
}

void SingleWindow::open_config() {
  toolconfig::ToolConfigDialog dialog(settings_file_.path, settings_.strings);
  if (run_dialog(dialog) != ui::IDOK) return;
  read_settings();
  apply_settings();
  apply_visibility();
  select_camera();
}

void SingleWindow::open_string_rules() {
  rules::StringRuleDialog dialog(settings_.strings, settings_file_.path);
  const int result = run_dialog(dialog);
  const config::StringRuleSet& s = settings_.strings;
  const bool any = config::rewrites_string(s[config::StringKind::kSerialNumber]) ||
                   config::rewrites_string(s[config::StringKind::kManufacturer]) ||
                   config::rewrites_string(s[config::StringKind::kProduct]);
  window_->set_enabled(ids::kStringOnly, any);
  if (!any) {
    window_->set_checked(ids::kStringOnly, false);
    settings_.burn.download_string_only = 0;
    config::write_flag(settings_file_.path, config::keys::DownloadStringOnly, false);
  }
  if (result == ui::IDOK) select_camera();
}

void SingleWindow::toggle_string_only() {
  const bool on = window_->checked(ids::kStringOnly);
  settings_.burn.download_string_only = on ? 1 : 0;
  config::write_flag(settings_file_.path, config::keys::DownloadStringOnly, on);
}

void SingleWindow::open_custom_flash() {
  if (selection_.camera != nullptr && selection_.camera->opened()) {
    flash::XuLink& link = selection_.camera->link();
    definitions::CustomFlashDialog dialog(&link, program_folder_);
    run_dialog(dialog);
  } else {
    definitions::CustomFlashDialog dialog(nullptr, program_folder_);
    run_dialog(dialog);
  }
}

void SingleWindow::open_settings_file() {
  window_->message_box(settings_file_.path.string(), "", ui::MessageIcon::kNone);
  // The editor is waited for beside the window; what the operator does
  // meanwhile follows once it has closed.
  sequence_.after_work([this, file = settings_file_.path]() -> Step {
    platform::EditorOutcome outcome = platform::open_in_editor(file);
    return [this, outcome] {
      if (outcome.kind == platform::EditorOutcome::Kind::kFailed) {
        window_->message_box(outcome.error, "Error", ui::MessageIcon::kError);
        return;
      }
      window_->message_box("ok", "", ui::MessageIcon::kNone);
    };
  });
}

void SingleWindow::start_preview() {
  if (!preview_) return;
  preview_->index = selection_.row;
  // The picture takes the log's place while it runs: the tile never covers
  // the log.
  if (!preview_->popup()) {
    window_->set_visible(ids::kLog, false);
    window_->set_visible(ids::kPreviewLabel, true);
  }
  std::optional<std::string> path;
  if (selection_.camera != nullptr && selection_.camera->opened()) path = selection_.camera->cam->engine->device_path;
  if (!preview_->start_preview(path)) append_log("Preview fail.\r\n");
  show_log();
  window_->set_timer(timers::kPreviewEnd, settings_.after_download.preview_time_ms);
}

void SingleWindow::stop_preview() {
  if (!preview_) return;
  preview_->index = selection_.row;
  if (preview_->running()) preview_->stop_preview();
  show_log();
}

void SingleWindow::on_preview_end_timer() {
  window_->kill_timer(timers::kPreviewEnd);
  if (preview_setting_ != 1) return;
  window_->set_visible(ids::kPreviewLabel, false);
  window_->set_visible(ids::kLog, true);
  stop_preview();
  // The tile's verdict goes with the job's into the status panel, which
  // the log does not hide.
  if (preview_ && preview_->verdict() && verdict_.given()) verdict_.set_detail(preview_->verdict()->text);
  config::write_status_line(" Preview finished.", record_mode());
  append_log("Preview finished.\r\n");
  window_->set_enabled(ids::kCameraList, true);
  idle_ = true;
  select_camera();
}

}  // namespace burnbox::single
