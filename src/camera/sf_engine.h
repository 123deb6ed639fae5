#pragma once

#include <memory>
#include <string>

#include "camera/xu_channel.h"
#include "device/capture_filter.h"
#include "device/xu_tunnel.h"

namespace burnbox::camera {

// A camera's flash engine: the state the flash layer works on. Camera
// initialisation fills the part below; the flash layer keeps its own state
// beside it.
struct sf_engine {
  sf_engine() = default;
  sf_engine(const sf_engine&) = delete;
  sf_engine& operator=(const sf_engine&) = delete;

  // The primary channel. The engine that made it owns it; the camera's second
  // engine state borrows the same channel, so `channel` is what both use.
  xu_channel* channel = nullptr;
  std::unique_ptr<xu_channel> owned_channel;

  // The bound capture filter of the camera.
  std::shared_ptr<device::CaptureFilter> filter;
  // The maker driver's tunnel, held only while a channel is being bound.
  std::shared_ptr<device::XuTunnel> tunnel;

  std::string device_path;
  std::string friendly_name;
};

}  // namespace burnbox::camera
