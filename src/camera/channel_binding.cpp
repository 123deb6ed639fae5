#include "camera/channel_binding.h"

#include "base/discard.h"
#include "base/protocol.h"
#include "base/trace.h"

namespace burnbox::camera {

using protocol::XU_DFU_ACCESS_CONTROL;
using protocol::XU_FLASH_BLOCK;
using protocol::XU_REGISTER_ADDRESS;
using protocol::XU_REGISTER_DATA;
using protocol::XU_WINDOW_BLOCK;

bool validate_extension_node(ExtensionUnitChannel& channel, device::TopologyInfo& topology) {
  auto found = [&](uint8_t selector, uint32_t size) {
    return channel.find_extension_node_id(topology, selector, size) == kOk;
  };
  // These four searches run whatever the earlier ones gave. The two 4096-byte searches are skipped
  // once both 1024-byte blocks are found.
  const bool address = found(XU_REGISTER_ADDRESS, 2);
  const bool data = found(XU_REGISTER_DATA, 1);
  const bool dfu_block = found(XU_DFU_ACCESS_CONTROL, 1024);
  const bool flash_block = found(XU_FLASH_BLOCK, 1024);
  // Controllers with 4096-byte transfer blocks report no 1024-byte pair.
  const bool block_size_known =
      (dfu_block && flash_block) || found(XU_FLASH_BLOCK, 4096) || found(XU_WINDOW_BLOCK, 4096);
  return address && data && block_size_known;
}

BindOutcome bind_channel(ExtensionUnitChannel& channel, device::CaptureFilter& filter,
                         std::shared_ptr<device::XuTunnel>& engine_tunnel) {
  if (!engine_tunnel) {
    engine_tunnel = filter.tunnel();
    if (engine_tunnel) channel.transport = XuTransport::kTunnel;
  }
  channel.ks_control = filter.ks_control();
  if (!channel.ks_control) return BindOutcome::kNoKsControl;

  std::shared_ptr<device::TopologyInfo> topology = filter.topology();
  if (topology) {
    if (channel.transport == XuTransport::kUnbound) channel.transport = XuTransport::kKs;
    if (channel.transport == XuTransport::kTunnel) {
      channel.transport = XuTransport::kKsWithTunnel;
      discard(channel.attach_tunnel(engine_tunnel),
              "attaching only stores the tunnel; a missing one fails the first transfer");
    }
    if (!validate_extension_node(channel, *topology)) {
      trace("FindExtensionNode fail");
      return BindOutcome::kValidationFailed;
    }
    return BindOutcome::kBound;
  }

  if (!engine_tunnel) engine_tunnel = filter.tunnel();
  if (!engine_tunnel) return BindOutcome::kNoTransport;
  channel.transport = XuTransport::kTunnel;
  discard(channel.attach_tunnel(engine_tunnel),
          "attaching only stores the tunnel; a missing one fails the first transfer");
  return BindOutcome::kBound;
}

}  // namespace burnbox::camera
