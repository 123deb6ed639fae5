#pragma once

#include <memory>
#include <string>

#include "device/windows/device_topology.h"
#include "sim/filter_link.h"

namespace burnbox::sim::windows_emulation {

// The device tree of the bench that serves the emulated cameras, asked over
// the filter wire, for a system that has no USB tree of its own for them
// (wine): each node's parent and address as the bench places it. A lost link
// answers nothing, as an unknown node.
class RemoteDeviceTopology final : public device::windows_backend::DeviceTopology {
 public:
  explicit RemoteDeviceTopology(std::shared_ptr<FilterLink> link) : link_(std::move(link)) {}

  std::optional<std::string> parent_instance_id(const std::string& instance_id) override;
  std::optional<uint32_t> address(const std::string& instance_id) override;

 private:
  std::shared_ptr<FilterLink> link_;
};

}  // namespace burnbox::sim::windows_emulation
