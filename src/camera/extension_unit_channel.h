#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/guid.h"
#include "base/protocol.h"
#include "base/status.h"
#include "camera/family_code.h"
#include "device/ks_control.h"
#include "device/topology_info.h"
#include "device/xu_tunnel.h"

namespace burnbox::camera {

// Which path carries a channel's transfers. The values keep their order.
enum class XuTransport : uint8_t {
  kTunnel = 0,        // the maker driver's tunnel
  kKsWithTunnel = 1,  // kernel-streaming properties; a tunnel is attached too
  kKs = 2,            // kernel-streaming properties
  kUnbound = 3,       // nothing: every transfer answers 1 without touching the device
};

// How long the node search waits on a node that answers "not ready", in
// 20 ms pauses: a camera that has just enumerated settles well within this,
// and a node that never settles must not hang discovery.
constexpr uint32_t kNodeSearchPause_ms = 20;
constexpr uint32_t kNodeNotReadyMaxPauses = 250;

// One camera's extension-unit channel: read, size and write transfers on a
// control selector, over kernel-streaming properties or the driver tunnel.
// Used by one thread at a time; different cameras have different channels.
class ExtensionUnitChannel {
 public:
  ExtensionUnitChannel() = default;
  ExtensionUnitChannel(const ExtensionUnitChannel&) = delete;
  ExtensionUnitChannel& operator=(const ExtensionUnitChannel&) = delete;

  // Reads the control's current value; the byte count is value.size().
  [[nodiscard]] Status get_Property(uint8_t selector, std::span<uint8_t> value);
  // Asks the control's length. Only a successful query writes `size`, so
  // callers zero it first. A null `size` answers E_POINTER.
  [[nodiscard]] Status get_PropertySize(uint8_t selector, uint32_t* size);
  // Writes value.size() bytes to the control.
  [[nodiscard]] Status put_Property(uint8_t selector, std::span<const uint8_t> value);

  // Searches the topology for the extension-unit node on which `selector`
  // answers with `expected_size`; on success node_id and the property set
  // point at it. 0 found, 1 no node qualifies, the failing status when the
  // node count cannot be read.
  [[nodiscard]] Status find_extension_node_id(device::TopologyInfo& topology, uint8_t selector, uint32_t expected_size);

  // Keeps a reference to `tunnel` (replacing any earlier one). Always kOk.
  [[nodiscard]] Status attach_tunnel(std::shared_ptr<device::XuTunnel> tunnel);
  // Lets go of the property interface and the tunnel.
  void close();

  uint32_t node_id = 0;
  std::shared_ptr<device::KsControl> ks_control;
  std::shared_ptr<device::XuTunnel> tunnel;
  // The property request block, rewritten by every kernel-streaming transfer.
  device::KsNodeRequest request;
  // The extension unit's property set in use: the primary one unless the
  // node search switched to the alternate one.
  Guid property_set = protocol::kXuPrimaryGuid;
  XuTransport transport = XuTransport::kUnbound;
  FamilyCode family = kFamilyUndecided;
  // Chip-select value of the register SPI master for this camera's chip
  // (2 selects on families 'f' and 'g', 0 on the others); 2 minus it
  // releases. It belongs to the camera: cameras of different families are
  // driven at once.
  uint8_t cs_hold_value = 0;

 private:
  bool uses_ks() const { return transport == XuTransport::kKs || transport == XuTransport::kKsWithTunnel; }
  void fill_request(uint8_t selector, uint32_t flags);
  [[nodiscard]] Status ks_read(uint8_t selector, std::span<uint8_t> value);
  [[nodiscard]] Status ks_size(uint8_t selector, uint32_t* size);
  [[nodiscard]] Status ks_write(uint8_t selector, std::span<const uint8_t> value);
  [[nodiscard]] Status tunnel_read(uint8_t selector, std::span<uint8_t> value);
  [[nodiscard]] Status tunnel_size(uint8_t selector, uint32_t* size);
  [[nodiscard]] Status tunnel_write(uint8_t selector, std::span<const uint8_t> value);
  [[nodiscard]] Status wait_while_not_ready(uint8_t selector, uint32_t* size, Status status, const char* wait_trace);
};

}  // namespace burnbox::camera
