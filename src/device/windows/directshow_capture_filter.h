#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <memory>

#include "device/capture_filter.h"

namespace burnbox::device::windows_backend {

// A bound DirectShow capture filter and what it answers for: IKsControl,
// IKsTopologyInfo (a class-driver camera) and the maker driver's tunnel,
// each asked once when the filter is bound.
class DirectShowCaptureFilter final : public CaptureFilter {
 public:
  explicit DirectShowCaptureFilter(Microsoft::WRL::ComPtr<IBaseFilter> filter);

  std::shared_ptr<KsControl> ks_control() override { return ks_control_; }
  std::shared_ptr<TopologyInfo> topology() override { return topology_; }
  std::shared_ptr<XuTunnel> tunnel() override { return tunnel_; }

  IBaseFilter* filter() const { return filter_.Get(); }

 private:
  Microsoft::WRL::ComPtr<IBaseFilter> filter_;
  std::shared_ptr<KsControl> ks_control_;
  std::shared_ptr<TopologyInfo> topology_;
  std::shared_ptr<XuTunnel> tunnel_;
};

}  // namespace burnbox::device::windows_backend
