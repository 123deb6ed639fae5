#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace burnbox::device::windows_backend {

// Where a device node sits: its parent node and its address on that parent
// (for a USB device, the hub port). Behind an interface of its own because
// not every system that runs the backend has a USB tree to ask: the emulated
// cameras under wine have none, and a fake answers for them.
class DeviceTopology {
 public:
  virtual ~DeviceTopology() = default;
  // The parent's instance id; nullopt at the top of the tree or for an
  // unknown node.
  virtual std::optional<std::string> parent_instance_id(const std::string& instance_id) = 0;
  // SPDRP_ADDRESS; nullopt when the node has none.
  virtual std::optional<uint32_t> address(const std::string& instance_id) = 0;
};

// The machine's own tree, through the configuration manager (CM_Get_Parent)
// and the node's SPDRP_ADDRESS property.
class ConfigManagerTopology final : public DeviceTopology {
 public:
  std::optional<std::string> parent_instance_id(const std::string& instance_id) override;
  std::optional<uint32_t> address(const std::string& instance_id) override;
};

}  // namespace burnbox::device::windows_backend
