#include "multi/silent_cameras.h"

#include <algorithm>

#include "camera/device_path.h"
#include "camera/get_info_by_path.h"
#include "device/windows_device_view.h"

namespace burnbox::multi {

std::vector<camera::CameraIdentity> silent_cameras(device::DevicePort& port,
                                                   const std::vector<camera::CameraListEntry>& counted) {
  std::vector<device::VideoInputDevice> devices;
  std::vector<camera::CameraIdentity> silent;
  if (device::enumerate_video_inputs(port, devices) != kOk) return silent;
  for (const device::VideoInputDevice& device : devices) {
    if (!camera::is_usb_path(device.device_path) || !camera::is_first_interface_path(device.device_path)) continue;
    const bool listed = std::any_of(counted.begin(), counted.end(), [&](const camera::CameraListEntry& entry) {
      return entry.device_path == device.device_path;
    });
    if (listed) continue;
    camera::CameraIdentity identity;
    // A device without records has no place: no port to fail.
    if (camera::get_info_by_path(port, identity, device.device_path) != kOk || identity.hub_id.empty()) continue;
    silent.push_back(std::move(identity));
  }
  return silent;
}

}  // namespace burnbox::multi
