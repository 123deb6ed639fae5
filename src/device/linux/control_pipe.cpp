/*
 * Builds usbfs paths with three-digit numbers: bus 1, address 4 end in "/bus/usb/001/004".
 */
#include "device/linux/control_pipe.h"

#include "base/text.h"

namespace burnbox::device::linux_backend {

std::string usb_device_node(const std::string& dev_root, int bus_number, int device_address) {
  return dev_root + format("/bus/usb/%03d/%03d", bus_number, device_address);
}

}  // namespace burnbox::device::linux_backend
