#include <algorithm>

#include "config/burn_log.h"
#include "single/dialog_ids.h"
#include "single/window_device_changes.h"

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
bool WindowDeviceChanges::on_device_change(const device::DeviceEvent& event) {
  if (host_.ended()) return false;
  if (sequence_.defer([this, event] { on_device_change(event); })) return true;
  if (host_.busy() || host_.dumping()) {
    event_missed_ = true;
    return false;
  }
  if (event.kind == device::DeviceEvent::Kind::kArrival) {
    view_->set_timer(timers::kArrival, kArrivalMs);
  } else {
    view_->set_timer(timers::kRemoval, kRemovalMs);
  }
  host_.show_log();
  return true;
}

// The list is rebuilt beside the window and the specified pauses run on
// its timers; each step goes on from where the one before left off.
void WindowDeviceChanges::refresh(bool arrival) {
  if (host_.ended() || host_.dumping()) return;
  CameraSelection& selection = state_.selection;
  if (arrival) {
    if (host_.busy()) return;
    const int remembered = view_->selected_row(ids::kCameraList);
    selection.camera = nullptr;
    rebuild_then([this, remembered] { after_arrival(remembered); });
    return;
  }
  if (!host_.idle()) {
    host_.removal_while_busy();
    return;
  }
  host_.removal_begins();
  view_->clear_rows(ids::kCameraList);
  sequence_.after_pause(kAfterRemovalMs, [this, &selection, listed_before = listed_ports_] {
    selection.row = 0;
    selection.camera = nullptr;
    rebuild_then([this, &selection, listed_before] {
      if (left_the_bus(listed_before)) {
        report_plug_out();
      } else if (state_.settings.start.download_all != 1) {
        // A late report of a restart: the camera the operator chose since
        // stays selected, and a click on Download burns that one.
        const int row = row_of({.hub_id = selection.identity.hub_id, .port = selection.identity.port});
        if (row >= 0) selection.row = row;
      }
      after_removal();
    });
  });
}

// A removal can reach the window late (the bus reports a camera's restart
// during a job after the job has settled): when every camera listed before
// it is listed again, none was plugged out, and the panel keeps its verdict.
bool WindowDeviceChanges::left_the_bus(const std::vector<HubPort>& listed_before) const {
  if (listed_before.empty()) return true;
  return std::any_of(listed_before.begin(), listed_before.end(), [&](const HubPort& was) {
    return std::none_of(listed_ports_.begin(), listed_ports_.end(),
                        [&](const HubPort& is) { return is.hub_id == was.hub_id && is.port == was.port; });
  });
}

void WindowDeviceChanges::report_plug_out() {
  host_.clear_camera_texts();
  host_.log("Camera Plug Out\r\n");
  host_.log("====================================\r\n");
  config::write_burn_log("Camera Plug Out");
  config::write_burn_log("====================================");
}

void WindowDeviceChanges::after_arrival(int remembered) {
  CameraSelection& selection = state_.selection;
  host_.note_verdict_camera_presence();
  // A camera that restarted (after its burn) may come back at another row:
  // the selection, and the preview of a burned camera, follow the camera.
  if (state_.settings.start.download_all != 1) {
    if (const int row = row_of({.hub_id = selection.identity.hub_id, .port = selection.identity.port}); row >= 0)
      selection.row = row;
  }
  if (host_.previews_burned_camera() && selection.row < static_cast<int>(cameras_.size())) {
    selection.camera = cameras_[static_cast<size_t>(selection.row)].get();
    host_.begin_burned_camera_preview();
    sequence_.after_pause(kBeforePreviewMs, [this, remembered] {
      host_.start_preview();
      arrival_selection(remembered);
    });
    return;
  }
  arrival_selection(remembered);
}

void WindowDeviceChanges::arrival_selection(int remembered) {
  CameraSelection& selection = state_.selection;
  if (remembered < 0) selection.row = 0;
  if (state_.settings.start.download_all == 1 && remembered >= 0 && remembered < static_cast<int>(cameras_.size())) {
    selection.row = remembered;
    sequence_.after_pause(kWalkReselectMs, [this] { arrival_end(); });
    return;
  }
  arrival_end();
}

void WindowDeviceChanges::arrival_end() {
  CameraSelection& selection = state_.selection;
  // The automatic download turns to a newly plugged camera, not to one
  // it has burned already.
  if (state_.settings.start.auto_dl == 1 && !state_.command_line.command_line_mode) {
    const int fresh = first_row_not_burned();
    if (fresh >= 0) selection.row = fresh;
  }
  view_->set_enabled(ids::kRework, true);
  view_->select_row(ids::kCameraList, selection.row);
  const WindowSequence::Step end = [this] {
    host_.arrival_handled();
    this->end();
  };
  if (host_.reads_selection_after_arrival()) {
    host_.select_camera_then(end);
    return;
  }
  end();
}

void WindowDeviceChanges::after_removal() {
  CameraSelection& selection = state_.selection;
  host_.note_verdict_camera_presence();
  if (state_.settings.start.auto_dl == 1 && !state_.command_line.command_line_mode)
    selection.row = std::max(0, first_row_not_burned());
  if (!cameras_.empty()) {
    view_->select_row(ids::kCameraList, selection.row);
    host_.select_camera_then([this] { end(); });
    return;
  }
  end();
}

void WindowDeviceChanges::end() {
  host_.family_m_start_up_check();
  host_.show_log();
}

}  // namespace burnbox::single
