#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "device/windows/com_apartment.h"
#include "device/windows/device_change_notifier.h"
#include "device/windows/device_topology.h"
#include "device/windows/hub_driver_io.h"
#include "device/windows/video_input_category.h"

namespace burnbox::device::windows_backend {

// The machine's cameras through the system's own interfaces: the functions
// are the present nodes of the image and camera setup classes that DirectShow
// lists as video inputs, placed in the USB tree through `topology`, with
// their extension units from the configuration descriptor that the hub
// driver (through `hubs`) reads from their port. A function's key is its
// video input's device path. Every method enters the multithreaded COM
// apartment itself.
class WindowsDevicePort final : public DevicePort {
 public:
  WindowsDevicePort(std::unique_ptr<DeviceTopology> topology, std::unique_ptr<HubDriverIo> hubs);
  ~WindowsDevicePort() override;

  [[nodiscard]] Status list_video_functions(std::vector<UsbVideoFunction>& out) override;
  std::shared_ptr<CaptureFilter> open_controls(const UsbVideoFunction& function) override;
  // The preview through the capture graph of the function's video input.
  std::unique_ptr<VideoSource> open_preview(const UsbVideoFunction& function) override;
  [[nodiscard]] Status open_root_hubs(std::vector<std::unique_ptr<Hub>>& out) override;
  void set_event_listener(DeviceEventListener listener) override;
  bool uses_real_hardware() const override { return true; }

 private:
  void place_in_tree(UsbVideoFunction& function, const std::string& instance_id);
  void read_extension_units(UsbVideoFunction& function);
  void on_interface_change(const CaptureInterfaceChange& change);

  ApartmentHold apartment_;
  std::unique_ptr<DeviceTopology> topology_;
  std::unique_ptr<HubDriverIo> hubs_;
  std::mutex hubs_mutex_;  // the hub driver's handles are opened one walk at a time

  std::mutex events_mutex_;
  DeviceEventListener listener_;
  std::map<std::string, UsbVideoFunction> last_seen_;  // by key
  std::unique_ptr<DeviceChangeNotifier> notifier_;
};

}  // namespace burnbox::device::windows_backend
