/*
 * Picks which interfaces a capture filter offers from whether a class driver holds the function.
 */
#include "device/linux/linux_capture_filter.h"

#include <algorithm>

#include "base/protocol.h"
#include "device/linux/uvc_ks_control.h"
#include "device/linux/uvc_topology.h"
#include "device/linux/uvc_tunnel.h"

namespace burnbox::device::linux_backend {

LinuxCaptureFilter::LinuxCaptureFilter(std::shared_ptr<ControlPipe> pipe, const VideoFunction& function,
                                       bool held_by_class_driver) {
  // One request object is shared, so property access and the tunnel use the same pipe and
  // interface.
  auto requests = std::make_shared<UvcRequests>(std::move(pipe), function.id.interface_number);
  ks_control_ = std::make_shared<UvcKsControl>(requests, function.extension_units);
  if (held_by_class_driver) {
    topology_ = std::make_shared<UvcTopology>(function.extension_units);
    return;
  }
  const auto& units = function.extension_units;
  auto tool_unit = std::find_if(units.begin(), units.end(), [](const ExtensionUnit& unit) {
    return unit.guid == protocol::kXuPrimaryGuid || unit.guid == protocol::kXuAlternateGuid;
  });
  // Without a unit carrying either GUID the tunnel stays null, and property access is still
  // offered.
  if (tool_unit != units.end()) tunnel_ = std::make_shared<UvcTunnel>(requests, tool_unit->unit_id);
}

}  // namespace burnbox::device::linux_backend
