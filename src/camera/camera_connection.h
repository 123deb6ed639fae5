#pragma once

#include <memory>
#include <string>

#include "camera/extension_unit_channel.h"
#include "device/capture_filter.h"
#include "device/xu_tunnel.h"

namespace burnbox::camera {

// A camera's flash engine: the state the flash layer works on. Camera
// initialisation fills the part below; the flash layer keeps its own state
// beside it.
struct CameraConnection {
  CameraConnection() = default;
  CameraConnection(const CameraConnection&) = delete;
  CameraConnection& operator=(const CameraConnection&) = delete;

  // The primary channel. The engine that made it owns it; the camera's second
  // engine state borrows the same channel, so `channel` is what both use.
  ExtensionUnitChannel* channel = nullptr;
  std::unique_ptr<ExtensionUnitChannel> owned_channel;

  // The bound capture filter of the camera.
  std::shared_ptr<device::CaptureFilter> filter;
  // The maker driver's tunnel, held only while a channel is being bound.
  std::shared_ptr<device::XuTunnel> tunnel;

  std::string device_path;
  std::string friendly_name;
};

}  // namespace burnbox::camera
