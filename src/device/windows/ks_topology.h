#pragma once

#include <wrl/client.h>

#include "device/topology_info.h"
#include "device/windows/kernel_streaming.h"

namespace burnbox::device::windows_backend {

// A capture filter's topology (IKsTopologyInfo): node count, node types and
// node names (converted to UTF-8).
class KsTopology final : public TopologyInfo {
 public:
  explicit KsTopology(Microsoft::WRL::ComPtr<IKsTopologyInfo> topology) : topology_(std::move(topology)) {}

  [[nodiscard]] Status num_nodes(uint32_t& count) override;
  [[nodiscard]] Status node_type(uint32_t index, Guid& type) override;
  [[nodiscard]] Status node_name(uint32_t index, std::string& name) override;

  // Characters of a node name kept; the rest is cut.
  static constexpr DWORD kNameCharacters = 150;

 private:
  Microsoft::WRL::ComPtr<IKsTopologyInfo> topology_;
};

}  // namespace burnbox::device::windows_backend
