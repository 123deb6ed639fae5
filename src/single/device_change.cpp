#include <algorithm>

#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kArrivalMs = 100;
constexpr uint32_t kRemovalMs = 10;
constexpr uint32_t kAfterRemovalMs = 300;
constexpr uint32_t kBeforePreviewMs = 300;
constexpr uint32_t kWalkReselectMs = 200;

}  // namespace

// Every video device arrival or removal restarts a short timer, so that a
// burst of notifications leads to one rebuild.
bool SingleWindow::on_device_change(const device::DeviceEvent& event) {
  if (ended_) return false;
  if (sequence_.defer([this, event] { on_device_change(event); })) return true;
  if (busy_ || dump_running_) {
    event_missed_ = true;
    return false;
  }
  if (event.kind == device::DeviceEvent::Kind::kArrival) {
    window_->set_timer(timers::kArrival, kArrivalMs);
  } else {
    window_->set_timer(timers::kRemoval, kRemovalMs);
  }
  show_log();
  return true;
}

// The list is rebuilt beside the window and the specified pauses run on
// its timers; each step goes on from where the one before left off.
void SingleWindow::refresh_devices(bool arrival) {
  if (ended_ || dump_running_) return;
  if (arrival) {
    if (busy_) return;
    const int remembered = window_->selected_row(ids::kCameraList);
    selection_.camera = nullptr;
    rebuild_camera_list_then([this, remembered] { refresh_after_arrival(remembered); });
    return;
  }
  if (!idle_) {
    // A preview may be stopped by plugging; a running job keeps the
    // cameras to itself until it has ended.
    if (!job_runner_.running()) busy_ = false;
    return;
  }
  driver_connected_ = false;
  if (preview_setting_ == 1 && previewed_once_) job_runner_.forget_success();
  window_->clear_rows(ids::kCameraList);
  if (preview_setting_ == 1 && preview_ && preview_->running()) stop_preview();
  sequence_.after_pause(kAfterRemovalMs, [this, listed_before = listed_ports_] {
    selection_.row = 0;
    selection_.camera = nullptr;
    rebuild_camera_list_then([this, listed_before] {
      if (left_the_bus(listed_before)) {
        report_plug_out();
      } else if (settings_.start.download_all != 1) {
        // A late report of a restart: the camera the operator chose since
        // stays selected, and a click on Download burns that one.
        const int row = walk_row({.hub_id = selection_.identity.hub_id, .port = selection_.identity.port});
        if (row >= 0) selection_.row = row;
      }
      refresh_after_removal();
    });
  });
}

// A removal can reach the window late (the bus reports a camera's restart
// during a job after the job has settled): when every camera listed before
// it is listed again, none was plugged out, and the panel keeps its verdict.
bool SingleWindow::left_the_bus(const std::vector<HubPort>& listed_before) const {
  if (listed_before.empty()) return true;
  return std::any_of(listed_before.begin(), listed_before.end(), [&](const HubPort& was) {
    return std::none_of(listed_ports_.begin(), listed_ports_.end(),
                        [&](const HubPort& is) { return is.hub_id == was.hub_id && is.port == was.port; });
  });
}

void SingleWindow::report_plug_out() {
  clear_removed_camera_texts();
  append_log("Camera Plug Out\r\n");
  append_log("====================================\r\n");
  config::write_burn_log("Camera Plug Out");
  config::write_burn_log("====================================");
}

void SingleWindow::refresh_after_arrival(int remembered) {
  note_verdict_camera_presence();
  // A camera that restarted (after its burn) may come back at another row:
  // the selection, and the preview of a burned camera, follow the camera.
  if (settings_.start.download_all != 1) {
    if (const int row = walk_row({.hub_id = selection_.identity.hub_id, .port = selection_.identity.port}); row >= 0)
      selection_.row = row;
  }
  if (job_runner_.succeeded() && preview_setting_ == 1 && !previewed_once_ &&
      selection_.row < static_cast<int>(cameras_.size())) {
    previewed_once_ = true;
    selection_.camera = cameras_[static_cast<size_t>(selection_.row)].get();
    // With the LED test on, the camera that passed lights up for the
    // operator's look at its picture.
    if (settings_.after_download.led_test == 1) write_leds(*selection_.camera, true);
    sequence_.after_pause(kBeforePreviewMs, [this, remembered] {
      start_preview();
      refresh_arrival_selection(remembered);
    });
    return;
  }
  refresh_arrival_selection(remembered);
}

void SingleWindow::refresh_arrival_selection(int remembered) {
  if (remembered < 0) selection_.row = 0;
  if (settings_.start.download_all == 1 && remembered >= 0 && remembered < static_cast<int>(cameras_.size())) {
    selection_.row = remembered;
    sequence_.after_pause(kWalkReselectMs, [this] { refresh_arrival_end(); });
    return;
  }
  refresh_arrival_end();
}

void SingleWindow::refresh_arrival_end() {
  // The automatic download turns to a newly plugged camera, not to one
  // it has burned already.
  if (settings_.start.auto_dl == 1 && !cmd_.command_line_mode) {
    const int fresh = first_row_not_burned();
    if (fresh >= 0) selection_.row = fresh;
  }
  window_->set_enabled(ids::kRework, true);
  window_->select_row(ids::kCameraList, selection_.row);
  const Step end = [this] {
    if (auto_download_check_version_ == 2) auto_download_check_version_ = 0;
    refresh_end();
  };
  if (!preview_ || (!preview_->running() && preview_setting_ == 1)) {
    select_camera_then(end);
    return;
  }
  end();
}

void SingleWindow::refresh_after_removal() {
  note_verdict_camera_presence();
  if (settings_.start.auto_dl == 1 && !cmd_.command_line_mode) selection_.row = std::max(0, first_row_not_burned());
  if (!cameras_.empty()) {
    window_->select_row(ids::kCameraList, selection_.row);
    select_camera_then([this] { refresh_end(); });
    return;
  }
  refresh_end();
}

void SingleWindow::refresh_end() {
  family_m_start_up_check();
  show_log();
}

int SingleWindow::first_row_where(const std::function<bool(const camera::CameraIdentity&)>& wanted) const {
  for (size_t row = 0; row < cameras_.size(); ++row) {
    camera::CameraIdentity id;
    if (cameras_[row]->opened() && cameras_[row]->cam->read_identity(id) == kOk && wanted(id)) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

int SingleWindow::first_row_not_burned() const {
  return first_row_where([&](const camera::CameraIdentity& id) { return !burned_ports_.holds(id.hub_id, id.port); });
}

void SingleWindow::clear_removed_camera_texts() {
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

}  // namespace burnbox::single
