#include "device/windows/ks_topology.h"

#include <array>

#include "base/text.h"
#include "device/windows/windows_status.h"

namespace burnbox::device::windows_backend {

Status KsTopology::num_nodes(uint32_t& count) {
  DWORD nodes = 0;
  Status status = status_from_hresult(topology_->get_NumNodes(&nodes));
  if (status == kOk) count = nodes;
  return status;
}

Status KsTopology::node_type(uint32_t index, Guid& type) {
  GUID node_type{};
  Status status = status_from_hresult(topology_->get_NodeType(index, &node_type));
  if (status == kOk) type = from_windows_guid(node_type);
  return status;
}

Status KsTopology::node_name(uint32_t index, std::string& name) {
  std::array<WCHAR, kNameCharacters> buffer{};
  DWORD length = 0;
  Status status = status_from_hresult(topology_->get_NodeName(index, buffer.data(), sizeof buffer, &length));
  if (status != kOk) return status;
  buffer.back() = L'\0';
  std::u16string text;
  for (WCHAR c : buffer) {
    if (c == L'\0') break;
    text.push_back(static_cast<char16_t>(c));
  }
  name = utf16_to_utf8(text);
  return kOk;
}

}  // namespace burnbox::device::windows_backend
