#pragma once

#include <memory>

#include "device/ks_control.h"
#include "device/topology_info.h"
#include "device/xu_tunnel.h"

namespace burnbox::device {

// A bound capture filter of one video input device and the interfaces it
// answers for. Each accessor returns null when the filter does not offer the
// interface (a class-driver camera has no tunnel; a camera run by the maker's
// driver may have no topology). The interfaces are shared: a channel keeps
// the one it attached after the filter's other users let go of theirs.
class CaptureFilter {
 public:
  virtual ~CaptureFilter() = default;
  virtual std::shared_ptr<KsControl> ks_control() = 0;
  virtual std::shared_ptr<TopologyInfo> topology() = 0;
  virtual std::shared_ptr<XuTunnel> tunnel() = 0;
};

}  // namespace burnbox::device
