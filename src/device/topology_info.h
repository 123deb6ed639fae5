#pragma once

#include <cstdint>
#include <string>

#include "base/guid.h"
#include "base/status.h"

namespace burnbox::device {

// Topology of a capture filter (IKsTopologyInfo): its nodes, their types and
// names. Extension units have the type protocol::kNodeTypeDevSpecific.
class TopologyInfo {
 public:
  virtual ~TopologyInfo() = default;
  [[nodiscard]] virtual Status num_nodes(uint32_t& count) = 0;
  [[nodiscard]] virtual Status node_type(uint32_t index, Guid& type) = 0;
  [[nodiscard]] virtual Status node_name(uint32_t index, std::string& name) = 0;
};

}  // namespace burnbox::device
