#pragma once

#include <cstdint>
#include <span>

#include "base/guid.h"
#include "base/status.h"

namespace burnbox::device {

// The property request block of a kernel-streaming transfer on a topology
// node (KSP_NODE): property set, property id (the selector), flags and node.
struct KsNodeRequest {
  Guid property_set;
  uint32_t id = 0;
  uint32_t flags = 0;  // protocol::kKsPropertyGetTopology or kKsPropertySetTopology
  uint32_t node_id = 0;
};

// Kernel-streaming property access of a capture filter (IKsControl).
//
// A read passes a buffer of the wanted size; a size query passes an empty
// buffer and is answered with kStatusMoreData and the control's length in
// `bytes_returned`; a write passes the value. A request whose property set
// does not match the node's extension unit answers kStatusSetNotFound.
class KsControl {
 public:
  virtual ~KsControl() = default;
  [[nodiscard]] virtual Status property(const KsNodeRequest& request, std::span<uint8_t> data,
                                        uint32_t& bytes_returned) = 0;
};

}  // namespace burnbox::device
