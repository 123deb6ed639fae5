#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/capture_filter.h"
#include "device/device_event.h"
#include "device/usb_hub.h"
#include "device/usb_video_function.h"
#include "device/video_source.h"

namespace burnbox::device {

// The seam between the product and the machine's cameras: the USB video
// functions plugged in, the access to their extension units, their preview
// streams, the USB hub tree and hot-plug events. Implemented by the virtual
// bench (sim/) and by Linux (device/linux/); the ids the settings and the
// operator see are computed from the functions (device/windows_device_view.h).
// Every method may be called from any thread.
//
// What a backend produces for each video function (UsbVideoFunction): its
// port path (the ports from the root hub down and the ids of the hubs above
// it), its descriptors (vendor, product, revision, interface number, whether
// it is a composite's, the name to show), the system's names of this plug-in
// of the function and of its USB device, the location text of its port, and
// the class its driver files it under. Linux reads them from sysfs and names
// a plug-in by the kernel's device name; the bench from its description. A
// Windows backend takes them from SetupAPI (the instance ids' last parts, the
// parent chain, SPDRP_ADDRESS and SPDRP_LOCATION_INFORMATION, the setup
// class) and from the video input category (the friendly name), so that the
// computed device path is the one DirectShow lists; its open_controls binds
// the function's capture filter (IKsControl, IKsTopologyInfo, the maker's
// tunnel) and open_preview its stream.
class DevicePort {
 public:
  virtual ~DevicePort() = default;

  // The video functions present now, ordered by bus, port chain and
  // interface (the system's order). kOk also when there is none; kFail (with
  // `out` empty) when they cannot be listed.
  [[nodiscard]] virtual Status list_video_functions(std::vector<UsbVideoFunction>& out) = 0;
  // The extension-unit access of a listed function; null when it cannot be
  // opened (the function left, or no access).
  virtual std::shared_ptr<CaptureFilter> open_controls(const UsbVideoFunction& function) = 0;
  // The preview stream of a listed function; null when it cannot be opened.
  virtual std::unique_ptr<VideoSource> open_preview(const UsbVideoFunction& function) = 0;

  // The root hubs of the machine's buses, in the system's order. A bus
  // whose root hub cannot be reached is left out; an error that ends the
  // walk of the tree is returned with the root hubs opened before it.
  [[nodiscard]] virtual Status open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) = 0;

  // Arrival and removal events; an empty listener stops them.
  virtual void set_event_listener(DeviceEventListener listener) = 0;

  // True for real cameras: the process clock then runs unscaled and built-in
  // maker assets are refused.
  virtual bool uses_real_hardware() const = 0;
};

}  // namespace burnbox::device
