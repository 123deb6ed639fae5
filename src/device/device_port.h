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
// bench (sim/) and by Linux (device/linux/). The ids the operator, the
// settings files, the port memory, the records and -HWID see (device paths,
// instance ids, hardware ids, the parent chain) are not the port's: they are
// computed from the functions in device/windows_device_view.h.
// Every method may be called from any thread.
//
// What a backend produces:
// - per video function (UsbVideoFunction): its port path (the ports from the
//   root hub down and the ids of the hubs above it, nearest first), its
//   descriptors (vendor, product, revision, interface number, whether its
//   configuration has more than one interface, its name), the system's names
//   of this plug-in of the function and of its USB device, the location text
//   and address of its port, the setup class its driver files it under, and
//   a key of its own choosing that open_controls and open_preview take back;
// - the extension-unit access of a function (CaptureFilter: property
//   requests on topology nodes, the topology, the maker driver's tunnel) and
//   its preview stream (VideoSource);
// - the hub tree: each bus's root hub, the hub on a hub's port, what a port
//   reports, and GET_DESCRIPTOR to the device on a port;
// - arrival and removal events naming the function.
// Linux reads sysfs (names a plug-in after the kernel's device name), opens
// usbfs through libusb and V4L2 nodes, and listens to udev. The bench takes
// everything from its description. A Windows backend takes the functions from
// SetupAPI (the last parts of the instance ids of the interface node and of
// its composite parent, the parent chain up to the hubs, SPDRP_ADDRESS,
// SPDRP_LOCATION_INFORMATION, the hardware ids' revision, the setup class)
// and from the video input category (the friendly name, listed_name when it
// differs), so that the computed device path is the one DirectShow lists; its
// open_controls binds that capture filter (IKsControl, IKsTopologyInfo, the
// maker's tunnel), open_preview its stream, its root hubs are the host
// controllers' (by their driver key names), a hub's attached hub is opened by
// the name the hub driver gives, and its events come from device interface
// notifications of the capture class.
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
