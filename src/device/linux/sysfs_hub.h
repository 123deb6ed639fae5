#pragma once

#include <string>

#include "device/linux/control_pipe.h"
#include "device/linux/sysfs_tree.h"
#include "device/linux/usb_descriptors.h"
#include "device/linux/usb_names.h"
#include "device/usb_hub.h"

namespace burnbox::device::linux_backend {

// A hub of the USB tree, read from sysfs: its ports are its children's
// names, a device's descriptors are those the kernel read at enumeration.
// Hubs are identified by their kernel names ("1-4" for a hub on port 4 of
// the root hub "usb1").
class SysfsHub final : public Hub {
 public:
  SysfsHub(SysfsTree sysfs, UsbDeviceName name, std::string dev_root, PipeOpener open_pipe)
      : sysfs_(std::move(sysfs)),
        name_(std::move(name)),
        dev_root_(std::move(dev_root)),
        open_pipe_(std::move(open_pipe)) {}

  std::string instance_id() const override;
  [[nodiscard]] Status port_count(uint32_t& ports) override;
  [[nodiscard]] Status connection(uint32_t port, PortConnection& out) override;
  std::unique_ptr<Hub> open_attached_hub(uint32_t port) override;
  // Device and configuration descriptors come from sysfs, and so do the
  // strings the device descriptor names (the kernel read them in the
  // device's first language, which is the one announced). Anything else is
  // asked of the device itself when we have access to it.
  [[nodiscard]] Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                      std::vector<uint8_t>& out) override;

 private:
  std::optional<UsbDeviceName> device_on(uint32_t port, Status& status) const;
  [[nodiscard]] Status ask_device(const UsbDeviceName& device, uint16_t value, uint16_t index, uint16_t length,
                                  std::vector<uint8_t>& out) const;

  SysfsTree sysfs_;
  UsbDeviceName name_;
  std::string dev_root_;
  PipeOpener open_pipe_;
};

// True when the named device is present and is a hub (root hubs included).
bool is_present_hub(const SysfsTree& sysfs, const UsbDeviceName& name);

}  // namespace burnbox::device::linux_backend
