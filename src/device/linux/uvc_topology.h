#pragma once

#include <vector>

#include "device/linux/usb_descriptors.h"
#include "device/topology_info.h"

namespace burnbox::device::linux_backend {

// The topology of a video function as the camera layer searches it: one
// vendor-specific node per extension unit, in descriptor order.
class UvcTopology final : public TopologyInfo {
 public:
  explicit UvcTopology(std::vector<ExtensionUnit> units) : units_(std::move(units)) {}

  [[nodiscard]] Status num_nodes(uint32_t& count) override;
  [[nodiscard]] Status node_type(uint32_t index, Guid& type) override;
  [[nodiscard]] Status node_name(uint32_t index, std::string& name) override;

 private:
  std::vector<ExtensionUnit> units_;
};

}  // namespace burnbox::device::linux_backend
