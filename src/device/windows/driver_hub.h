#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/usb_hub.h"
#include "device/windows/usb_hub_requests.h"

namespace burnbox::device::windows_backend {

// A hub of the machine's USB tree as the hub driver answers for it, by the
// name the host controller or the parent hub gives it.
class DriverHub final : public Hub {
 public:
  // Null when the name does not open. `instance_id` is empty for a root hub.
  static std::unique_ptr<DriverHub> open(HubDriverIo& io, const std::string& name, std::string instance_id);

  std::string instance_id() const override { return instance_id_; }
  [[nodiscard]] Status port_count(uint32_t& ports) override { return requests_->port_count(ports); }
  [[nodiscard]] Status connection(uint32_t port, PortConnection& out) override;
  std::unique_ptr<Hub> open_attached_hub(uint32_t port) override;
  [[nodiscard]] Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                      std::vector<uint8_t>& out) override {
    return requests_->get_descriptor(port, value, index, length, out);
  }

 private:
  DriverHub(HubDriverIo& io, std::unique_ptr<HubRequests> requests, std::string instance_id)
      : io_(io), requests_(std::move(requests)), instance_id_(std::move(instance_id)) {}

  HubDriverIo& io_;
  std::unique_ptr<HubRequests> requests_;
  std::string instance_id_;
};

// The root hubs of the host controllers, in the controllers' order; the
// status of root_hub_names, a root hub that does not open left out.
[[nodiscard]] Status open_driver_root_hubs(HubDriverIo& io, std::vector<std::unique_ptr<Hub>>& out);

}  // namespace burnbox::device::windows_backend
