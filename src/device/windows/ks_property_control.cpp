#include "device/windows/ks_property_control.h"

#include "device/windows/windows_status.h"

namespace burnbox::device::windows_backend {

Status KsPropertyControl::property(const KsNodeRequest& request, std::span<uint8_t> data, uint32_t& bytes_returned) {
  bytes_returned = 0;
  if (!control_) return E_POINTER_STATUS;
  // The request block travels to the driver as it is; it is 8-byte aligned.
  KSP_NODE node{};
  node.Property.Set = to_windows_guid(request.property_set);
  node.Property.Id = request.id;
  node.Property.Flags = request.flags;
  node.NodeId = request.node_id;
  ULONG returned = 0;
  HRESULT result = control_->KsProperty(&node.Property, sizeof node, data.empty() ? nullptr : data.data(),
                                        static_cast<ULONG>(data.size()), &returned);
  bytes_returned = returned;
  return data.empty() ? size_query_status(result, returned) : status_from_hresult(result);
}

}  // namespace burnbox::device::windows_backend
