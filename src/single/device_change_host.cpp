#include "single/single_window.h"

// The window's side of plugging: what a device change does to the window's
// selection, preview and texts.
namespace burnbox::single {

WindowDeviceChanges::WindowState SingleWindow::device_change_state() {
  return {.list = list_,
          .selection = selection_,
          .settings = settings_,
          .command_line = cmd_,
          .flash_head_read = flash_head_read_,
          .burned_ports = burned_ports_};
}

void SingleWindow::removal_while_busy() {
  if (!job_runner_.running()) busy_ = false;
}

void SingleWindow::removal_begins() {
  driver_connected_ = false;
  if (preview_.on() && preview_.previewed_once()) job_runner_.forget_success();
  if (preview_.on() && preview_.running()) preview_.stop();
}

void SingleWindow::clear_camera_texts() {
  ui::Window& w = *window_;
  w.set_enabled(ids::kDownload, false);
  w.set_enabled(ids::kDump, false);
  w.set_text(ids::kFlashName, "");
  image_.path.clear();
  clear_job_verdict();
  status_state_ = kStateIdle;
  show_status(pictures::kNeutral);
  for (int id : {ids::kDevPid, ids::kDevVid, ids::kDevBcd}) w.set_text(id, " ____ ");
  for (int id : {ids::kCurManufacturer, ids::kCurProduct, ids::kCurSerial}) w.set_text(id, "____________________");
  w.set_text(ids::kFlashId, "");
  show_log();
}

bool SingleWindow::previews_burned_camera() const {
  return job_runner_.succeeded() && preview_.on() && !preview_.previewed_once();
}

void SingleWindow::begin_burned_camera_preview() {
  preview_.set_previewed_once(true);
  // With the LED test on, the camera that passed lights up for the
  // operator's look at its picture.
  if (settings_.after_download.led_test == 1) WindowFlashCommands::write_leds(*selection_.camera, true);
}

bool SingleWindow::reads_selection_after_arrival() const {
  return preview_.capture() == nullptr || (!preview_.running() && preview_.on());
}

void SingleWindow::arrival_handled() {
  if (auto_download_check_version_ == 2) auto_download_check_version_ = 0;
}

std::unique_ptr<WindowCamera> SingleWindow::new_camera() {
  return std::make_unique<WindowCamera>(list_, definition_key_, assets_);
}

}  // namespace burnbox::single
