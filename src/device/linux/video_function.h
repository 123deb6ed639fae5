#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/linux/sysfs_tree.h"
#include "device/linux/usb_descriptors.h"
#include "device/linux/usb_function_id.h"
#include "device/linux/usb_names.h"

namespace burnbox::device::linux_backend {

// A USB video function: one video-control interface with everything the
// backend knows of it from sysfs. A camera is one function however many
// video nodes its driver made for it (uvcvideo adds a metadata node).
struct VideoFunction {
  UsbInterfaceName name;
  UsbFunctionId id;
  int bus_number = 0;                    // of /dev/bus/usb/BBB/DDD
  int device_address = 0;                // of /dev/bus/usb/BBB/DDD
  std::string product;                   // the device's product string, as the kernel read it
  std::string card_name;                 // V4L2 card name of its first video node
  std::vector<std::string> video_nodes;  // "video0", "video1": by number
  std::string driver;                    // kernel driver holding the interface; empty when none
  std::vector<ExtensionUnit> extension_units;

  // The name to show: the product string, else the card name, else a
  // generic name.
  std::string friendly_name() const;
  UsbVideoFunction port_view() const;
};

// The video functions under bus/usb/devices, ordered by bus, port chain and
// interface. Functions whose device vanished during the scan are left out.
std::vector<VideoFunction> scan_video_functions(const SysfsTree& sysfs);

// One function by its interface's kernel name ("1-4.2:1.0").
std::optional<VideoFunction> read_video_function(const SysfsTree& sysfs, const std::string& interface_name);

}  // namespace burnbox::device::linux_backend
