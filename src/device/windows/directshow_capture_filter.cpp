#include "device/windows/directshow_capture_filter.h"

#include "device/windows/driver_tunnel.h"
#include "device/windows/ks_property_control.h"
#include "device/windows/ks_topology.h"

namespace burnbox::device::windows_backend {

using Microsoft::WRL::ComPtr;

DirectShowCaptureFilter::DirectShowCaptureFilter(ComPtr<IBaseFilter> filter) : filter_(std::move(filter)) {
  if (!filter_) return;
  ComPtr<IKsControl> control;
  if (SUCCEEDED(filter_->QueryInterface(IID_IKsControl, reinterpret_cast<void**>(control.GetAddressOf())))) {
    ks_control_ = std::make_shared<KsPropertyControl>(control);
  }
  ComPtr<IKsTopologyInfo> topology;
  if (SUCCEEDED(filter_->QueryInterface(kIidKsTopologyInfo, reinterpret_cast<void**>(topology.GetAddressOf())))) {
    topology_ = std::make_shared<KsTopology>(topology);
  }
  ComPtr<IDriverXuTunnel> tunnel;
  if (SUCCEEDED(filter_->QueryInterface(kIidDriverXuTunnel, reinterpret_cast<void**>(tunnel.GetAddressOf())))) {
    tunnel_ = std::make_shared<DriverTunnel>(tunnel);
  }
}

}  // namespace burnbox::device::windows_backend
