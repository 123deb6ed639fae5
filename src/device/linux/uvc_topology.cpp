/*
 * Presents a fixed list of extension units as topology nodes, where a node's index is its position
 * in the list and an index past the end is refused with the output left untouched.
 */
#include "device/linux/uvc_topology.h"

#include "base/protocol.h"
#include "base/text.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {

Status UvcTopology::num_nodes(uint32_t& count) {
  count = static_cast<uint32_t>(units_.size());
  return kOk;
}

Status UvcTopology::node_type(uint32_t index, Guid& type) {
  if (index >= units_.size()) return kStatusInvalidArgument;
  type = protocol::kNodeTypeDevSpecific;
  return kOk;
}

Status UvcTopology::node_name(uint32_t index, std::string& name) {
  if (index >= units_.size()) return kStatusInvalidArgument;
  // The name carries the descriptor's unit id, which can differ from the node index.
  name = format("Extension Unit %u %s", static_cast<unsigned>(units_[index].unit_id),
                units_[index].guid.to_string().c_str());
  return kOk;
}

}  // namespace burnbox::device::linux_backend
