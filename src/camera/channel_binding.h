#pragma once

#include <memory>

#include "camera/extension_unit_channel.h"
#include "device/capture_filter.h"
#include "device/topology_info.h"
#include "device/xu_tunnel.h"

namespace burnbox::camera {

// Runs the searches that prove a topology holds the tool's extension unit:
// selector 2 of 2 bytes and selector 3 of 1 byte, and then one of selectors
// 10 and 15 at 1024, selector 15 at 4096 or selector 23 at 4096. The channel
// is left on the node of the last search.
bool validate_extension_node(ExtensionUnitChannel& channel, device::TopologyInfo& topology);

enum class BindOutcome {
  kBound,             // the channel can carry transfers to this filter
  kNoKsControl,       // the filter has no property interface: not a usable camera
  kNoTransport,       // property interface but neither topology nor tunnel
  kValidationFailed,  // a topology without the tool's extension unit
};

// Binds `channel` to a capture filter. `engine_tunnel` is the engine's tunnel
// reference for the time of the binding; the caller lets go of it when the
// camera's initialisation ends, the channel keeps the one it attached. A new
// binding starts from the channel's present transport, so a channel already
// on kernel-streaming properties stays there.
BindOutcome bind_channel(ExtensionUnitChannel& channel, device::CaptureFilter& filter,
                         std::shared_ptr<device::XuTunnel>& engine_tunnel);

}  // namespace burnbox::camera
