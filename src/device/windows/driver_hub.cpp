#include "device/windows/driver_hub.h"

#include "device/windows/usb_instance_id.h"

namespace burnbox::device::windows_backend {

std::unique_ptr<DriverHub> DriverHub::open(HubDriverIo& io, const std::string& name, std::string instance_id) {
  std::unique_ptr<HubRequests> requests = HubRequests::open(io, name);
  if (!requests) return nullptr;
  return std::unique_ptr<DriverHub>(new DriverHub(io, std::move(requests), std::move(instance_id)));
}

Status DriverHub::connection(uint32_t port, PortConnection& out) {
  HubPortReport report;
  const Status status = requests_->connection(port, report);
  out = {};
  if (status != kOk) return status;
  out.connected = report.connected;
  out.is_hub = report.is_hub;
  out.device_descriptor = report.device_descriptor;
  return kOk;
}

std::unique_ptr<Hub> DriverHub::open_attached_hub(uint32_t port) {
  std::string name;
  if (requests_->attached_hub_name(port, name) != kOk || name.empty()) return nullptr;
  return open(io_, name, hub_instance_id_of_name(name));
}

Status open_driver_root_hubs(HubDriverIo& io, std::vector<std::unique_ptr<Hub>>& out) {
  out.clear();
  std::vector<std::string> names;
  const Status status = root_hub_names(io, names);
  for (const std::string& name : names) {
    if (std::unique_ptr<DriverHub> hub = DriverHub::open(io, name, "")) out.push_back(std::move(hub));
  }
  return status;
}

}  // namespace burnbox::device::windows_backend
