#pragma once

#include <memory>

#include "device/capture_filter.h"
#include "device/linux/control_pipe.h"
#include "device/linux/video_function.h"

namespace burnbox::device::linux_backend {

// The capture filter of a video function. A function held by a class driver
// offers kernel-streaming access with a topology of its extension units, as a
// class-driver camera does on Windows. A function that no driver holds
// offers kernel-streaming access without a topology and the driver tunnel on
// the extension unit with one of the protocol's GUIDs, as a camera run by the
// maker's driver does. Both carry their requests on the same pipe.
class LinuxCaptureFilter final : public CaptureFilter {
 public:
  LinuxCaptureFilter(std::shared_ptr<ControlPipe> pipe, const VideoFunction& function, bool held_by_class_driver);

  std::shared_ptr<KsControl> ks_control() override { return ks_control_; }
  std::shared_ptr<TopologyInfo> topology() override { return topology_; }
  std::shared_ptr<XuTunnel> tunnel() override { return tunnel_; }

 private:
  std::shared_ptr<KsControl> ks_control_;
  std::shared_ptr<TopologyInfo> topology_;
  std::shared_ptr<XuTunnel> tunnel_;
};

}  // namespace burnbox::device::linux_backend
