#include "camera/camera.h"

#include <vector>

#include "base/discard.h"
#include "base/protocol.h"
#include "base/trace.h"
#include "camera/channel_binding.h"
#include "camera/count_cameras.h"
#include "camera/device_path.h"
#include "camera/family_decision.h"
#include "camera/get_info_by_path.h"
#include "camera/hub_walk.h"
#include "camera/register_map.h"
#include "camera/registers.h"
#include "device/windows_device_view.h"

namespace burnbox::camera {

Camera::Camera(CameraList& list) : engine(std::make_unique<CameraConnection>()), list_(list) {}

Camera::~Camera() { discard(close(), "close always succeeds"); }

Status Camera::open(FamilyCode wanted, int index) {
  if (!is_requestable(wanted)) return kUnsupported;
  if (!list_.filled()) {
    uint32_t count = 0;
    discard(count_cameras(list_, count), "the count only fills the list; an empty list fails the open below");
  }
  std::optional<CameraListEntry> entry = list_.entry(index);
  if (!entry) {
    trace("??????????");
    return open_matching_device(wanted, nullptr);
  }
  Status status = open_matching_device(wanted, &*entry);
  if (status != kOk) {
    status = open_matching_device(wanted, &*entry);
    if (status != kOk) trace("InitNormal FAIL.");
  }
  return status;
}

// A listed camera is found by its path or, once re-plugged under a new path,
// by the hub, port and interface it sits on. An entry whose records were not
// found identifies no place, so it matches by path only.
bool Camera::is_wanted_device(const std::string& device_path, const CameraListEntry* entry) {
  if (entry == nullptr || entry->device_path == device_path) return true;
  if (entry->identity.hub_id.empty()) return false;
  CameraIdentity here;
  discard(get_info_by_path(list_.port(), here, device_path),
          "a path whose records are not found leaves the place empty, which matches no camera");
  return here.hub_id == entry->identity.hub_id && here.port == entry->identity.port &&
         here.interface_number == entry->identity.interface_number;
}

// Lets go of everything bound to a device that was passed over, so that no
// interface of it reaches the next candidate.
void Camera::release_device() {
  engine->channel->close();
  engine->channel->transport = XuTransport::kUnbound;
  engine->filter.reset();
  engine->tunnel.reset();
  engine->device_path.clear();
  engine->friendly_name.clear();
}

Status Camera::open_matching_device(FamilyCode wanted, const CameraListEntry* entry) {
  if (!is_requestable(wanted)) return kUnsupported;
  if (!engine) engine = std::make_unique<CameraConnection>();
  engine->tunnel.reset();
  std::vector<device::VideoInputDevice> devices;
  if (device::enumerate_video_inputs(list_.port(), devices) != kOk) return kFail;
  if (engine->channel == nullptr) {
    engine->owned_channel = std::make_unique<ExtensionUnitChannel>();
    engine->channel = engine->owned_channel.get();
  }
  for (const device::VideoInputDevice& device : devices) {
    engine->filter.reset();
    engine->filter = device::bind_capture_filter(list_.port(), device);
    if (!engine->filter) continue;
    if (!is_first_interface_path(device.device_path)) {
      trace("skip mi_02");
      continue;
    }
    if (!is_usb_path(device.device_path)) continue;
    if (!is_wanted_device(device.device_path, entry)) continue;

    engine->device_path = device.device_path;
    engine->friendly_name = device.friendly_name;
    // A filter with the property interface but neither topology nor tunnel
    // cannot carry a transfer: it is passed over like one without the
    // interface, instead of being opened with no way to reach the chip.
    BindOutcome bound = bind_channel(*engine->channel, *engine->filter, engine->tunnel);
    if (bound == BindOutcome::kValidationFailed) {
      release_device();
      return kFail;
    }
    if (bound != BindOutcome::kBound) {
      release_device();
      continue;
    }
    uint8_t identity = 0;
    discard(read_register8(*engine->channel, camera::reg::kChipIdentity, identity),
            "a failed read leaves 0, which no family's chip accepts unless any chip is wanted");
    if (!accepts_chip(wanted, identity)) {
      release_device();
      continue;
    }
    decide_family(identity, *engine->channel);
    engine->tunnel.reset();
    return kOk;
  }
  return kFail;
}

Status Camera::close() {
  job_engine = nullptr;
  second_engine.channel = nullptr;
  if (engine && engine->channel != nullptr) engine->channel->close();
  engine.reset();
  return kOk;
}

void Camera::publish() {
  job_engine = engine.get();
  second_engine.channel = engine ? engine->channel : nullptr;
}

Status Camera::read_identity(CameraIdentity& identity, device::SetupClass setup_class) {
  if (!engine) return kFail;
  return identity_of_opened_camera(list_.port(), identity, engine->device_path, engine->friendly_name, setup_class);
}

Status Camera::read_current_strings(std::string* manufacturer, std::string* product, std::string* serial) {
  CameraIdentity identity;
  discard(read_identity(identity), "a camera that is not open leaves the place empty, and the hub walk below fails");
  HubWalkResult found;
  const Status status =
      read_device_strings_via_hub(list_.port(), identity.port, identity.vid, identity.pid, identity.hub_id, found);
  if (manufacturer != nullptr) *manufacturer = found.manufacturer;
  if (product != nullptr) *product = found.product;
  if (serial != nullptr) *serial = found.serial;
  return status;
}

Status Camera::read_register(uint16_t address, uint8_t& value) {
  if (!engine || engine->channel == nullptr) return kFail;
  return read_register8(*engine->channel, address, value);
}

Status Camera::write_register(uint16_t address, uint8_t value) {
  if (!engine || engine->channel == nullptr) return kFail;
  return write_register8(*engine->channel, address, value);
}

Status Camera::read_family(FamilyCode& code) {
  if (!engine || engine->channel == nullptr) return kFail;
  code = engine->channel->family;
  return kOk;
}

}  // namespace burnbox::camera
