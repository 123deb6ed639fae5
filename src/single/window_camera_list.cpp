#include <algorithm>

#include "base/text.h"
#include "base/trace.h"
#include "camera/count_cameras.h"
#include "config/burn_log.h"
#include "single/dialog_ids.h"
#include "single/window_device_changes.h"

// The window's list of cameras: rebuilt beside the window, and the rows of
// the cameras it lists.
namespace burnbox::single {
namespace {

constexpr int kMaxOpenAttempts = 10;

}  // namespace

// The cameras are counted and opened beside the window (with their
// pauses and not-ready retries, seconds for a full hub); meanwhile the list
// is empty and no camera object of the window is in use.
void WindowDeviceChanges::rebuild_then(WindowSequence::Step then) {
  if (!state_.flash_head_read.over()) {
    host_.after_background_read([this, then = std::move(then)] { rebuild_then(then); });
    return;
  }
  state_.flash_head_read.finish();
  state_.selection.camera = nullptr;
  view_->clear_rows(ids::kCameraList);
  cameras_.clear();
  sequence_.after_work([this, then = std::move(then)]() -> WindowSequence::Step {
    std::shared_ptr<Listing> listing = open_list();
    return [this, listing, then] {
      show_list(*listing);
      then();
    };
  });
}

// Counts the cameras and opens one object per camera, in list order. Only
// positions inside the list are tried: a position past its end would open
// the first camera a second time, and a row would then program another
// row's camera.
std::shared_ptr<WindowDeviceChanges::Listing> WindowDeviceChanges::open_list() {
  auto listing = std::make_shared<Listing>();
  uint32_t count = 0;
  // A failed count leaves the list empty: no camera to show. With -HWID
  // only the chosen camera is counted (and so opened).
  if (state_.command_line.hardware_id_given) {
    (void)camera::count_cameras(state_.list, count,
                                [this](const camera::CameraIdentity& id) { return host_.hwid_accepts(id); });
  } else {
    (void)camera::count_cameras(state_.list, count);
  }
  for (uint32_t i = 0; i < count; ++i) listing->cameras.push_back(host_.new_camera());
  size_t filled = 0;
  const int tries = std::min<int>(kMaxOpenAttempts, static_cast<int>(count));
  for (int index = 0; index < tries && filled < listing->cameras.size(); ++index) {
    const bool ok = listing->cameras[filled]->open(camera::kFamilyAny, index) == kOk;
    trace("init %d %s\n", index, ok ? "ok" : "fail");
    if (ok) ++filled;
  }
  listing->entries = state_.list.entries();
  for (size_t row = 0; row < listing->cameras.size(); ++row) {
    WindowCamera& cam = *listing->cameras[row];
    camera::CameraIdentity id;
    std::string name;
    if (cam.opened() && cam.cam->read_identity(id) == kOk) name = id.friendly_name;
    if (name.empty() && row < listing->entries.size()) name = listing->entries[row].friendly_name;
    listing->names.push_back(name);
  }
  return listing;
}

void WindowDeviceChanges::show_list(Listing& listing) {
  view_->clear_rows(ids::kCameraList);
  cameras_ = std::move(listing.cameras);
  std::vector<ListedPort> listed;
  for (const camera::CameraListEntry& entry : listing.entries) {
    listed.push_back(
        {.hub_id = entry.identity.hub_id, .port = entry.identity.port, .device_id = entry.identity.device_id});
  }
  state_.burned_ports.update(listed);
  std::vector<HubPort> ports;
  for (const ListedPort& entry : listed) ports.push_back({.hub_id = entry.hub_id, .port = entry.port});
  log_cameras_gone(ports);
  listed_ports_ = std::move(ports);
  for (size_t row = 0; row < listing.names.size(); ++row) {
    view_->add_row(ids::kCameraList, {format("%zu:%s", row, listing.names[row].c_str())});
  }
}

// A camera that failed and did not come back, or was unplugged, leaves the
// list, and the cameras after it move up a row: the operator must not take
// the camera now in its row for it.
void WindowDeviceChanges::log_cameras_gone(const std::vector<HubPort>& now) {
  auto same = [](const HubPort& a, const HubPort& b) { return a.hub_id == b.hub_id && a.port == b.port; };
  for (size_t row = 0; row < listed_ports_.size(); ++row) {
    const HubPort& was = listed_ports_[row];
    if (std::any_of(now.begin(), now.end(), [&](const HubPort& is) { return same(was, is); })) continue;
    std::string text = format("Camera on hub %s port %d is no longer listed", was.hub_id.c_str(), was.port);
    if (row < now.size()) {
      text += format("; row %zu is now the camera on hub %s port %d", row, now[row].hub_id.c_str(), now[row].port);
    }
    host_.log("\r\n *** " + text + "\r\n");
    config::write_burn_log(text);
  }
}

int WindowDeviceChanges::row_of(const HubPort& where) const {
  return first_row_where(
      [&](const camera::CameraIdentity& id) { return id.hub_id == where.hub_id && id.port == where.port; });
}

int WindowDeviceChanges::first_row_where(const std::function<bool(const camera::CameraIdentity&)>& wanted) const {
  for (size_t row = 0; row < cameras_.size(); ++row) {
    camera::CameraIdentity id;
    if (cameras_[row]->opened() && cameras_[row]->cam->read_identity(id) == kOk && wanted(id)) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

int WindowDeviceChanges::first_row_not_burned() const {
  return first_row_where(
      [&](const camera::CameraIdentity& id) { return !state_.burned_ports.holds(id.hub_id, id.port); });
}

}  // namespace burnbox::single
