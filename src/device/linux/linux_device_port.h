#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "device/device_port.h"
#include "device/linux/machine.h"
#include "device/linux/sysfs_tree.h"
#include "device/linux/udev_monitor.h"
#include "device/linux/video_function.h"

namespace burnbox::device::linux_backend {

// The device port over the machine's USB video functions: sysfs for what is
// plugged in and where, usbfs through libusb for the extension-unit
// requests, V4L2 for the preview, udev for hot-plug. Nothing is cached
// between calls but the open pipes: every call looks at the machine afresh.
class LinuxDevicePort final : public DevicePort {
 public:
  explicit LinuxDevicePort(Machine machine = {});
  ~LinuxDevicePort() override;

  // Every video function is in the Image class.
  [[nodiscard]] Status list_video_functions(std::vector<UsbVideoFunction>& out) override;
  std::shared_ptr<CaptureFilter> open_controls(const UsbVideoFunction& function) override;
  std::unique_ptr<VideoSource> open_preview(const UsbVideoFunction& function) override;
  // The root hub of every bus, in bus order.
  [[nodiscard]] Status open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) override;
  // Must not be called from within the listener.
  void set_event_listener(DeviceEventListener listener) override;
  bool uses_real_hardware() const override { return true; }

  // One kernel event, as the udev monitor passes it on.
  void handle_uevent(const Uevent& event);

 private:
  struct PipeEntry {
    std::weak_ptr<ControlPipe> pipe;
    bool held_by_class_driver = false;
  };

  // The function as it is now, if it is still the one listed.
  std::optional<VideoFunction> function_of(const UsbVideoFunction& listed);
  std::string usb_node(const VideoFunction& function) const;
  std::shared_ptr<ControlPipe> shared_pipe(const VideoFunction& function, bool& held_by_class_driver, int& error);
  void report_no_access(const std::string& node);
  void remember(const std::vector<VideoFunction>& functions);

  Machine machine_;
  SysfsTree sysfs_;

  std::mutex mutex_;
  // Open pipes by node and interface: every filter of a function shares one,
  // since only one handle can claim an interface.
  std::map<std::string, PipeEntry> pipes_;
  std::set<std::string> reported_nodes_;
  // The functions seen, by interface name: a removal event comes when sysfs
  // no longer tells whether the device was composite.
  std::map<std::string, UsbVideoFunction> known_functions_;

  std::mutex listener_mutex_;
  DeviceEventListener listener_;
  std::unique_ptr<UdevMonitor> monitor_;
};

}  // namespace burnbox::device::linux_backend
