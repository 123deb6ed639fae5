#include "camera/extension_unit_channel.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/byte_order.h"
#include "base/clock.h"
#include "base/discard.h"
#include "base/trace.h"
#include "camera/tunnel_packet.h"

namespace burnbox::camera {

using protocol::kRequestGetCur;
using protocol::kRequestGetLen;
using protocol::kRequestSetCur;
using protocol::kTunnelCode;

Status ExtensionUnitChannel::get_Property(uint8_t selector, std::span<uint8_t> value) {
  if (transport == XuTransport::kUnbound) return kFail;
  return uses_ks() ? ks_read(selector, value) : tunnel_read(selector, value);
}

Status ExtensionUnitChannel::get_PropertySize(uint8_t selector, uint32_t* size) {
  if (size == nullptr) return E_POINTER_STATUS;
  if (transport == XuTransport::kUnbound) return kFail;
  return uses_ks() ? ks_size(selector, size) : tunnel_size(selector, size);
}

Status ExtensionUnitChannel::put_Property(uint8_t selector, std::span<const uint8_t> value) {
  if (transport == XuTransport::kUnbound) return kFail;
  return uses_ks() ? ks_write(selector, value) : tunnel_write(selector, value);
}

// The node and property set are copied in anew for each request, so a search made between two
// transfers redirects the later one.
void ExtensionUnitChannel::fill_request(uint8_t selector, uint32_t flags) {
  request.property_set = property_set;
  request.id = selector;
  request.flags = flags;
  request.node_id = node_id;
}

Status ExtensionUnitChannel::ks_read(uint8_t selector, std::span<uint8_t> value) {
  if (!ks_control) return E_POINTER_STATUS;
  fill_request(selector, protocol::kKsPropertyGetTopology);
  uint32_t returned = 0;
  return ks_control->property(request, value, returned);
}

// A kernel-streaming size query is answered with "more data" and the length;
// any other answer, success included, leaves the size alone.
Status ExtensionUnitChannel::ks_size(uint8_t selector, uint32_t* size) {
  if (!ks_control) return E_POINTER_STATUS;
  fill_request(selector, protocol::kKsPropertyGetTopology);
  uint32_t returned = 0;
  Status status = ks_control->property(request, {}, returned);
  if (status != kStatusMoreData) return status;
  *size = returned;
  return kOk;
}

Status ExtensionUnitChannel::ks_write(uint8_t selector, std::span<const uint8_t> value) {
  if (!ks_control) return E_POINTER_STATUS;
  fill_request(selector, protocol::kKsPropertySetTopology);
  uint32_t returned = 0;
  // The property interface takes one buffer for both directions; a write
  // never stores into it.
  std::span<uint8_t> buffer(const_cast<uint8_t*>(value.data()), value.size());
  return ks_control->property(request, buffer, returned);
}

Status ExtensionUnitChannel::tunnel_read(uint8_t selector, std::span<uint8_t> value) {
  if (!tunnel) return E_POINTER_STATUS;
  if (value.size() > kMaxControlBytes) return kStatusInvalidArgument;
  std::array<uint8_t, kTunnelCommandBytes + 4> packet{};
  put_le32(packet.data(), tunnel_command_word(selector, kRequestGetCur, static_cast<uint16_t>(value.size())));
  // Without the request the driver's answer would be an older one.
  if (Status sent = tunnel->send(kTunnelCode, packet); failed(sent)) return sent;
  std::array<uint8_t, kMaxControlBytes> reply{};
  Status status = tunnel->receive(kTunnelCode, reply);
  // The reply buffer has full size whatever was asked for, and only the requested bytes are copied
  // out. A failed receive leaves the caller's buffer untouched.
  if (!failed(status)) std::copy_n(reply.begin(), value.size(), value.begin());
  return status;
}

// The driver answers a length query in the packet it is handed back: the
// 16-bit length lands where the command word was.
Status ExtensionUnitChannel::tunnel_size(uint8_t selector, uint32_t* size) {
  if (!tunnel) return E_POINTER_STATUS;
  std::array<uint8_t, kTunnelCommandBytes + 4> packet{};
  const uint32_t command = tunnel_command_word(selector, kRequestGetLen, 2);
  put_le32(packet.data(), command);
  if (Status sent = tunnel->send(kTunnelCode, packet); failed(sent)) return sent;
  packet = {};
  put_le32(packet.data(), command);
  Status status = tunnel->receive(kTunnelCode, packet);
  // The length is little-endian: bytes 00 04 give 1024.
  if (!failed(status)) *size = get_le16(packet.data());
  return status;
}

Status ExtensionUnitChannel::tunnel_write(uint8_t selector, std::span<const uint8_t> value) {
  if (!tunnel) return E_POINTER_STATUS;
  if (value.size() > kMaxControlBytes) return kStatusInvalidArgument;
  // Left uninitialised, since only the first `length` bytes that build_tunnel_packet reports are
  // sent.
  std::array<uint8_t, kTunnelPacketCapacity> packet;
  const uint32_t command = tunnel_command_word(selector, kRequestSetCur, static_cast<uint16_t>(value.size()));
  size_t length = build_tunnel_packet(packet, command, value);
  return tunnel->send(kTunnelCode, std::span<const uint8_t>(packet.data(), length));
}

Status ExtensionUnitChannel::wait_while_not_ready(uint8_t selector, uint32_t* size, Status status,
                                                  const char* wait_trace) {
  // The caller passes in the status of its first query, so a node that is ready costs no pause. At
  // most kNodeNotReadyMaxPauses further queries follow, and then kStatusNotReady itself is
  // returned.
  for (uint32_t pauses = 0; status == kStatusNotReady; ++pauses) {
    if (pauses == kNodeNotReadyMaxPauses) {
      trace("node %u still not ready, giving up", node_id);
      break;
    }
    trace("%s", wait_trace);
    status = get_PropertySize(selector, size);
    clock::sleep_ms(kNodeSearchPause_ms);
  }
  return status;
}

Status ExtensionUnitChannel::find_extension_node_id(device::TopologyInfo& topology, uint8_t selector,
                                                    uint32_t expected_size) {
  uint32_t count = 0;
  Status status = topology.num_nodes(count);
  if (failed(status)) {
    trace("pIksTopologyInfo->get_NumNodes fail");
    return status;
  }
  for (uint32_t i = 0; i < count; ++i) {
    trace("nodeId=0x%x", i);
    std::string name;
    discard(topology.node_name(i, name), "the name is only traced: a node without one is traced empty");
    trace("%s", name.c_str());
    Guid type;
    if (failed(topology.node_type(i, type))) {
      trace("pIksTopologyInfo->get_NodeType fail");
      continue;
    }
    if (type != protocol::kNodeTypeDevSpecific) continue;

    node_id = i;
    property_set = protocol::kXuPrimaryGuid;
    uint32_t size = 0;
    status = get_PropertySize(selector, &size);
    trace("dwI = %d, hResult=0x%x", static_cast<int>(i), static_cast<unsigned>(status));
    status = wait_while_not_ready(selector, &size, status, "go1");
    if (status == kStatusSetNotFound) {
      trace("wrong Guid, try the Ibex");
      property_set = protocol::kXuAlternateGuid;
      status = wait_while_not_ready(selector, &size, get_PropertySize(selector, &size), "go2");
    }
    if (status == kOk && size == expected_size) {
      trace("FindExtensionNode_ID found!");
      return kOk;
    }
  }
  trace("Did not find the node");
  return kFail;
}

// Replaces a tunnel attached earlier and accepts a null one. The transport is not changed here, so
// the caller has to set it.
Status ExtensionUnitChannel::attach_tunnel(std::shared_ptr<device::XuTunnel> new_tunnel) {
  tunnel = std::move(new_tunnel);
  return kOk;
}

// Drops only this channel's references. The transport stays set, so a later transfer on a bound
// channel gets E_POINTER_STATUS from its helper instead of kFail.
void ExtensionUnitChannel::close() {
  ks_control.reset();
  tunnel.reset();
}

}  // namespace burnbox::camera
