/*
 * Turns a property request on a topology node into a UVC request on the extension unit at that
 * position. The checks run from node to property set to selector, and the flags then choose
 * between length query, read and write.
 */
#include "device/linux/uvc_ks_control.h"

#include "base/protocol.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

// Selectors are one byte on the wire.
constexpr uint32_t kMaxSelector = 0xFF;

}  // namespace

Status UvcKsControl::property(const KsNodeRequest& request, std::span<uint8_t> data, uint32_t& bytes_returned) {
  // Cleared first, so a refused or failed request reports no bytes.
  bytes_returned = 0;
  if (request.node_id >= units_.size()) return kStatusSetNotFound;
  const ExtensionUnit& unit = units_[request.node_id];
  if (request.property_set != unit.guid) return kStatusSetNotFound;
  // Must precede the cast, which would turn id 0x101 into selector 1.
  if (request.id > kMaxSelector) return kStatusInvalidArgument;
  auto selector = static_cast<uint8_t>(request.id);

  if (request.flags == protocol::kKsPropertyGetTopology && data.empty()) {
    uint16_t length = 0;
    Status status = requests_->get_len(unit.unit_id, selector, length);
    if (status != kOk) return status;
    bytes_returned = length;
    return kStatusMoreData;
  }
  Status status = kStatusNotSupported;
  if (request.flags == protocol::kKsPropertyGetTopology) {
    status = requests_->get_cur(unit.unit_id, selector, data);
  } else if (request.flags == protocol::kKsPropertySetTopology) {
    status = requests_->set_cur(unit.unit_id, selector, data);
  }
  // The full size is right here because UvcRequests fails a transfer of any other length.
  if (status == kOk) bytes_returned = static_cast<uint32_t>(data.size());
  return status;
}

}  // namespace burnbox::device::linux_backend
