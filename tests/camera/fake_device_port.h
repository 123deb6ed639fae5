#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_port.h"
#include "device/windows_device_view.h"
#include "fake_xu.h"

// A device port over in-memory cameras, records and hubs, for tests of the
// exact discovery rules before or beside the virtual bench.
namespace burnbox::camera::testing {

struct FakeVideoDevice {
  device::UsbVideoFunction function;
  std::shared_ptr<FakeFilter> filter;  // null: the filter cannot be bound
  std::shared_ptr<FakeXu> xu;
};

class FakeHub;

class FakeDevicePort : public device::DevicePort {
 public:
  Status list_video_functions(std::vector<device::UsbVideoFunction>& out) override;
  std::shared_ptr<device::CaptureFilter> open_controls(const device::UsbVideoFunction& function) override;
  std::unique_ptr<device::VideoSource> open_preview(const device::UsbVideoFunction& function) override;
  Status open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) override;
  void set_event_listener(device::DeviceEventListener) override {}
  bool uses_real_hardware() const override { return false; }

  std::vector<FakeVideoDevice> devices;
  Status list_status = kOk;  // what listing the functions answers
  int binds = 0;

  // Hub tree: the root hubs' names in the system's order, hubs by name. A
  // failed status stands for a controller that is no host controller: the
  // walk ends there.
  std::map<int, std::string> controllers;
  std::map<int, Status> controller_key_status;
  std::map<std::string, std::shared_ptr<FakeHub>> hubs;

  // Video sources by device path.
  std::map<std::string, std::function<std::unique_ptr<device::VideoSource>()>> sources;
};

// A USB camera function as the system lists it, plugged into `port` of the
// hub with instance id `hub_id`.
struct UsbCameraSpec {
  uint16_t vid = 0x1B3F;
  uint16_t pid = 0x2E02;
  uint16_t bcd = 0x0100;
  int interface_number = 0;
  uint32_t address = 3;
  std::string instance_part = "7&2f1a3b4c&0&0000";
  std::string hub_id = "USB\\VID_05E3&PID_0608\\5&1C2D3E4F&0&2";
  std::string friendly_name = "Bench Camera";
  std::string location = "0000.0014.0000.002.003.000.000.000.000";
  device::SetupClass setup_class = device::SetupClass::kImage;
  uint8_t chip_identity = 0xC5;
};

std::string device_path_of(const UsbCameraSpec& spec);
// A function of a software camera or of a device with a single interface,
// listed with this device path and a filter of its own.
void add_other_device(FakeDevicePort& port, const device::UsbVideoFunction& function,
                      std::shared_ptr<FakeFilter> filter);
std::string instance_id_of(const UsbCameraSpec& spec);

// Adds the camera's video function with a filter made by `make_filter`.
// Returns its unit.
using FilterMaker = std::shared_ptr<FakeFilter> (*)(std::shared_ptr<FakeXu>);
std::shared_ptr<FakeXu> add_usb_camera(FakeDevicePort& port, const UsbCameraSpec& spec,
                                       FilterMaker make_filter = class_driver_filter);

// A hub of the fake tree: per port a connected device with descriptors, or
// another hub.
class FakeHub {
 public:
  struct Port {
    bool connected = true;
    std::string child_hub;  // name of an attached hub
    std::array<uint8_t, 18> device_descriptor{};
    std::map<std::pair<uint16_t, uint16_t>, std::vector<uint8_t>> descriptors;  // (value, index) -> bytes
    Status connection_status = kOk;
  };
  std::string instance_id;
  std::map<uint32_t, Port> ports;
  uint32_t port_count = 4;
  std::vector<std::pair<uint16_t, uint16_t>> asked;  // descriptor requests (value, index)
};

}  // namespace burnbox::camera::testing
