#include "fake_device_port.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "camera/get_info_by_path.h"
#include "camera/register_map.h"

namespace burnbox::camera::testing {

namespace {

using FakeHubs = std::map<std::string, std::shared_ptr<FakeHub>>;

class FakeHubHandle : public device::Hub {
 public:
  FakeHubHandle(std::shared_ptr<FakeHub> hub, const FakeHubs& hubs) : hub_(std::move(hub)), hubs_(hubs) {}
  std::string instance_id() const override { return hub_->instance_id; }
  Status port_count(uint32_t& ports) override {
    ports = hub_->port_count;
    return kOk;
  }
  Status connection(uint32_t port, device::PortConnection& out) override {
    auto p = hub_->ports.find(port);
    if (p == hub_->ports.end()) {
      out = {};
      return kOk;
    }
    if (p->second.connection_status != kOk) return p->second.connection_status;
    out.connected = p->second.connected;
    out.is_hub = !p->second.child_hub.empty();
    out.device_descriptor = p->second.device_descriptor;
    return kOk;
  }
  std::unique_ptr<device::Hub> open_attached_hub(uint32_t port) override {
    auto child = hubs_.find(hub_->ports[port].child_hub);
    if (child == hubs_.end()) return nullptr;
    return std::make_unique<FakeHubHandle>(child->second, hubs_);
  }
  Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                        std::vector<uint8_t>& out) override {
    hub_->asked.emplace_back(value, index);
    auto& descriptors = hub_->ports[port].descriptors;
    auto d = descriptors.find({value, index});
    if (d == descriptors.end()) return E_FAIL_STATUS;
    out.assign(d->second.begin(), d->second.begin() + std::min<size_t>(length, d->second.size()));
    return kOk;
  }

 private:
  std::shared_ptr<FakeHub> hub_;
  const FakeHubs& hubs_;
};

}  // namespace

Status FakeDevicePort::list_video_functions(std::vector<device::UsbVideoFunction>& out) {
  out.clear();
  if (list_status != kOk) return list_status;
  for (const FakeVideoDevice& d : devices) out.push_back(d.function);
  return kOk;
}

std::shared_ptr<device::CaptureFilter> FakeDevicePort::open_controls(const device::UsbVideoFunction& function) {
  ++binds;
  for (const FakeVideoDevice& d : devices) {
    if (d.function.key == function.key) return d.filter;
  }
  return nullptr;
}

Status FakeDevicePort::open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) {
  out.clear();
  for (const auto& [number, root] : controllers) {
    auto s = controller_key_status.find(number);
    if (s != controller_key_status.end() && failed(s->second)) return s->second;
    auto h = hubs.find(root);
    if (h != hubs.end()) out.push_back(std::make_unique<FakeHubHandle>(h->second, hubs));
  }
  return kOk;
}

std::unique_ptr<device::VideoSource> FakeDevicePort::open_preview(const device::UsbVideoFunction& function) {
  auto s = sources.find(device::windows_device_path(function));
  if (s == sources.end()) return nullptr;
  return s->second();
}

// For vid 0x1B3F, pid 0x2E02, interface 0 and part 7&2f1a3b4c&0&0000 this gives
// USB\VID_1B3F&PID_2E02&MI_00\7&2F1A3B4C&0&0000.
std::string instance_id_of(const UsbCameraSpec& spec) {
  return format("USB\\VID_%04X&PID_%04X&MI_%02d\\", spec.vid, spec.pid, spec.interface_number) +
         to_upper_ascii(spec.instance_part);
}

// Holds the same ids as instance_id_of, but with lower case hex digits and # as separator. The
// instance part is used as written.
std::string device_path_of(const UsbCameraSpec& spec) {
  return format("\\\\?\\usb#vid_%04x&pid_%04x&mi_%02d#", spec.vid, spec.pid, spec.interface_number) +
         spec.instance_part + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
}

std::shared_ptr<FakeXu> add_usb_camera(FakeDevicePort& port, const UsbCameraSpec& spec, FilterMaker make_filter) {
  auto xu = std::make_shared<FakeXu>();
  xu->registers[camera::reg::kChipIdentity] = spec.chip_identity;
  device::UsbVideoFunction f;
  f.key = device_path_of(spec);
  f.ports = {static_cast<uint8_t>(port_from_address(spec.address, static_cast<uint8_t>(spec.interface_number)))};
  f.hubs = {spec.hub_id};
  f.location = spec.location;
  f.address = spec.address;
  f.vendor_id = spec.vid;
  f.product_id = spec.pid;
  f.bcd_device = spec.bcd;
  f.interface_number = static_cast<uint8_t>(spec.interface_number);
  f.friendly_name = spec.friendly_name;
  f.setup_class = spec.setup_class;
  f.function_instance = to_upper_ascii(spec.instance_part);
  f.device_instance = spec.instance_part + "-dev";
  port.devices.push_back({f, make_filter(xu), xu});
  return xu;
}

void add_other_device(FakeDevicePort& port, const device::UsbVideoFunction& function,
                      std::shared_ptr<FakeFilter> filter) {
  device::UsbVideoFunction f = function;
  f.key = device::windows_device_path(f);
  port.devices.push_back({f, std::move(filter), nullptr});
}

}  // namespace burnbox::camera::testing
