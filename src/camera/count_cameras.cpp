#include "camera/count_cameras.h"

#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/discard.h"
#include "base/trace.h"
#include "camera/camera_identity.h"
#include "camera/channel_binding.h"
#include "camera/device_path.h"
#include "camera/extension_unit_channel.h"
#include "camera/get_info_by_path.h"
#include "device/windows_device_view.h"
#include "platform/camera_lock.h"

namespace burnbox::camera {
namespace {

// Pauses that give a camera's driver time after its filter was bound, and
// after a unit that failed validation.
constexpr uint32_t kAfterBindPause_ms = 300;
constexpr uint32_t kAfterFailedValidationPause_ms = 250;

// The trace that confirms a qualifying camera, or null.
const char* qualifies(device::CaptureFilter& filter) {
  // This channel serves the check alone and is dropped on return, so the node it finds is not kept
  // for later transfers.
  ExtensionUnitChannel probe;
  probe.ks_control = filter.ks_control();
  std::shared_ptr<device::TopologyInfo> topology = filter.topology();
  if (!topology) {
    trace("not belong to UVC.");
    // Without a topology there are no nodes to search, so having a tunnel is enough to qualify.
    if (filter.tunnel()) {
      trace("+++\n");
      return "+++ ok\n";
    }
    trace("##Howmany_Arvelon_NormalCamera_DS() -> not belong to UVC and driver.\n");
    return nullptr;
  }
  trace("belong to UVC.");
  probe.transport = XuTransport::kKs;
  trace("Try XU <--");
  const bool valid = validate_extension_node(probe, *topology);
  trace("Try XU -->");
  if (valid) {
    trace("++\n");
    return "++ ok\n";
  }
  trace("##Howmany_Arvelon_NormalCamera_DS() -> find extension unit fail.\n");
  clock::sleep_ms(kAfterFailedValidationPause_ms);
  return nullptr;
}

[[nodiscard]] Status count_cameras(device::DevicePort& port, std::vector<CameraListEntry>& found,
                                   std::vector<CameraListEntry>& held_elsewhere,
                                   const std::function<bool(const CameraIdentity&)>& takes_part) {
  trace("--> Howmany\n");
  std::vector<device::VideoInputDevice> devices;
  if (device::enumerate_video_inputs(port, devices) != kOk) {
    trace(" Obtain a class enumerator for the video compressor category fail\n");
    return kFail;
  }
  for (const device::VideoInputDevice& device : devices) {
    trace("\t loop..");
    std::shared_ptr<device::CaptureFilter> filter = device::bind_capture_filter(port, device);
    clock::sleep_ms(kAfterBindPause_ms);
    if (!filter) continue;
    trace("%s", device.device_path.c_str());
    if (!is_first_interface_path(device.device_path)) {
      trace("howmany, skip mi_02");
      continue;
    }
    if (!is_usb_path(device.device_path)) {
      trace(" virtual camera, find next.");
      continue;
    }
    trace(" this is usb camera\n");
    CameraIdentity identity;
    discard(get_info_by_path(port, identity, device.device_path),
            "a camera whose records are not found is still listed, without its place");
    // Another process's job drives it: even the requests that qualify it
    // would take its interface from that job.
    if (takes_part && !takes_part(identity)) {
      trace(" not the chosen camera, find next.\n");
      continue;
    }
    if (!identity.hub_id.empty() && platform::CameraLock::held_elsewhere(identity.hub_id, identity.port)) {
      trace(" burned by another process, find next.\n");
      held_elsewhere.push_back({device.device_path, std::move(identity), device.friendly_name});
      continue;
    }
    if (const char* ok = qualifies(*filter)) {
      found.push_back({device.device_path, std::move(identity), device.friendly_name});
      trace("%s", ok);
    }
    trace(" release for next loop.\n");
    trace("========== next ==========\n");
  }
  trace("End loop..\n");
  trace("Howmany -->\n");
  return kOk;
}

}  // namespace

Status count_cameras(CameraList& list, uint32_t& count) { return count_cameras(list, count, {}); }

Status count_cameras(CameraList& list, uint32_t& count, const std::function<bool(const CameraIdentity&)>& takes_part) {
  trace("count_cameras() <--");
  std::vector<CameraListEntry> found, held_elsewhere;
  const Status status = count_cameras(list.port(), found, held_elsewhere, takes_part);
  count = static_cast<uint32_t>(found.size());
  list.replace(std::move(found));
  list.set_held_elsewhere(std::move(held_elsewhere));
  trace("find %d\n", static_cast<int>(count));
  trace("count_cameras() -->");
  return status;
}

}  // namespace burnbox::camera
