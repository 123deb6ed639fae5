#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "device/linux/control_pipe.h"
#include "device/linux/system_calls.h"

namespace burnbox::device::linux_backend {

// Everything through which the Linux backend touches the machine. The
// defaults are the machine itself; tests build a sysfs tree in a folder and
// stand in for the device nodes.
struct Machine {
  std::filesystem::path sysfs_root = "/sys";
  std::string dev_root = "/dev";
  SystemCalls calls = SystemCalls::real();
  PipeOpener open_pipe;  // default: libusb on the usbfs node
  // Messages for the operator (a device node without access); once per
  // node. Default: standard error.
  std::function<void(const std::string&)> notify;
  bool listen_to_udev = true;
};

}  // namespace burnbox::device::linux_backend
