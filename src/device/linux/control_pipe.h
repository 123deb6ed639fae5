#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace burnbox::device::linux_backend {

// The setup packet of a USB control request, less wLength (the data size).
struct ControlSetup {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

// The control endpoint of one USB device, opened for one of its interfaces
// (class requests to an interface need it claimed) or for the device alone.
class ControlPipe {
 public:
  virtual ~ControlPipe() = default;
  // Runs one request; `data` is read for host-to-device requests and filled
  // for device-to-host ones. Answers the bytes transferred or a negative errno.
  virtual int transfer(const ControlSetup& setup, std::span<uint8_t> data) = 0;
  // Hands the interface back to its kernel driver now rather than when the
  // pipe has been idle for a while (the video node comes back with it).
  virtual void release_interface() {}
};

// Opens the pipe of a USB device node ("/dev/bus/usb/001/004") for an
// interface, or for the device alone with interface -1. On failure answers
// null with a positive errno in `error`.
using PipeOpener =
    std::function<std::shared_ptr<ControlPipe>(const std::string& node, int interface_number, int& error)>;

}  // namespace burnbox::device::linux_backend

namespace burnbox::device::linux_backend {

// The usbfs node of a USB device: "<dev>/bus/usb/BBB/DDD".
std::string usb_device_node(const std::string& dev_root, int bus_number, int device_address);

}  // namespace burnbox::device::linux_backend
