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
  if (deferred([this, event] { on_device_change(event); })) return true;
  if (busy || dumpRunning_) {
    eventMissed_ = true;
    return false;
  }
  if (event.kind == device::DeviceEvent::Kind::Arrival) {
    window_->set_timer(timers::kArrival, kArrivalMs);
  } else {
    window_->set_timer(timers::kRemoval, kRemovalMs);
  }
  show_log();
  return true;
}

// The list is rebuilt beside the window and the specified pauses run on
// its timers; each step goes on from where the one before left off.
void SingleWindow::RefreshDevices(bool arrival) {
  if (ended_ || dumpRunning_) return;
  if (arrival) {
    if (busy) return;
    const int remembered = window_->selected_row(ids::kCameraList);
    selectedCamera = nullptr;
    rebuild_camera_list_then([this, remembered] { refresh_after_arrival(remembered); });
    return;
  }
  if (!idle) {
    // A preview may be stopped by plugging; a running job keeps the
    // cameras to itself until it has ended.
    if (!job_.running()) busy = false;
    return;
  }
  driverConnected = false;
  if (previewSetting_ == 1 && previewedOnce) jobSucceeded = false;
  window_->clear_rows(ids::kCameraList);
  AppendLog("Camera Plug Out\r\n");
  AppendLog("====================================\r\n");
  config::WriteBurnLog("Camera Plug Out");
  config::WriteBurnLog("====================================");
  clear_removed_camera_texts();
  if (previewSetting_ == 1 && preview_ && preview_->running()) StopPreview();
  after_pause(kAfterRemovalMs, [this] {
    selectedIndex = 0;
    selectedCamera = nullptr;
    rebuild_camera_list_then([this] { refresh_after_removal(); });
  });
}

void SingleWindow::refresh_after_arrival(int remembered) {
  if (jobSucceeded && previewSetting_ == 1 && !previewedOnce && selectedIndex < static_cast<int>(cameras.size())) {
    previewedOnce = true;
    selectedCamera = cameras[static_cast<size_t>(selectedIndex)].get();
    // With the LED test on, the camera that passed lights up for the
    // operator's look at its picture.
    if (settings_.led_test == 1) write_leds(*selectedCamera, true);
    after_pause(kBeforePreviewMs, [this, remembered] {
      StartPreview();
      refresh_arrival_selection(remembered);
    });
    return;
  }
  refresh_arrival_selection(remembered);
}

void SingleWindow::refresh_arrival_selection(int remembered) {
  if (remembered < 0) selectedIndex = 0;
  if (settings_.download_all == 1 && remembered >= 0 && remembered < static_cast<int>(cameras.size())) {
    selectedIndex = remembered;
    after_pause(kWalkReselectMs, [this] { refresh_arrival_end(); });
    return;
  }
  refresh_arrival_end();
}

void SingleWindow::refresh_arrival_end() {
  // The automatic download turns to a newly plugged camera, not to one
  // it has burned already.
  if (settings_.auto_dl == 1 && !cmd_.cmdLineMode) {
    const int fresh = first_row_not_burned();
    if (fresh >= 0) selectedIndex = fresh;
  }
  window_->set_enabled(ids::kRework, true);
  window_->select_row(ids::kCameraList, selectedIndex);
  if (!preview_ || (!preview_->running() && previewSetting_ == 1)) SelectCamera();
  if (ended_) return;
  if (autoDlCheckVer_ == 2) autoDlCheckVer_ = 0;
  refresh_end();
}

void SingleWindow::refresh_after_removal() {
  if (settings_.auto_dl == 1 && !cmd_.cmdLineMode) selectedIndex = std::max(0, first_row_not_burned());
  if (!cameras.empty()) {
    window_->select_row(ids::kCameraList, selectedIndex);
    SelectCamera();
    if (ended_) return;
  }
  refresh_end();
}

void SingleWindow::refresh_end() {
  family_m_start_up_check();
  show_log();
}

int SingleWindow::first_row_where(const std::function<bool(const camera::CameraIdentity&)>& wanted) const {
  for (size_t row = 0; row < cameras.size(); ++row) {
    camera::CameraIdentity id;
    if (cameras[row]->opened() && cameras[row]->cam->read_identity(id) == kOk && wanted(id)) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

int SingleWindow::first_row_not_burned() const {
  return first_row_where([&](const camera::CameraIdentity& id) { return !burnedPorts_.holds(id.hub_id, id.port); });
}

void SingleWindow::clear_removed_camera_texts() {
  ui::Window& w = *window_;
  w.set_enabled(ids::kDownload, false);
  w.set_enabled(ids::kDump, false);
  w.set_text(ids::kFlashName, "");
  imagePath.clear();
  ShowStatus(pictures::kNeutral);
  for (int id : {ids::kDevPid, ids::kDevVid, ids::kDevBcd}) w.set_text(id, " ____ ");
  for (int id : {ids::kCurManufacturer, ids::kCurProduct, ids::kCurSerial}) w.set_text(id, "____________________");
  w.set_text(ids::kFlashId, "");
  show_log();
}

}  // namespace burnbox::single
