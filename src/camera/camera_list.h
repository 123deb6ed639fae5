#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_identity.h"
#include "device/device_port.h"

namespace burnbox::camera {

struct CameraListEntry {
  std::string device_path;
  CameraIdentity identity;
  std::string friendly_name;  // as the video input category lists it
};

// The cameras found by the last count, in enumeration order, on one device
// port. A count replaces the whole list at once; positions are valid until
// the next count. Window threads and workers both count and read, so every
// access takes the lock and readers get copies.
class CameraList {
 public:
  explicit CameraList(device::DevicePort& port) : port_(port) {}
  CameraList(const CameraList&) = delete;
  CameraList& operator=(const CameraList&) = delete;

  device::DevicePort& port() const { return port_; }

  // False until the first count.
  bool filled() const;
  size_t size() const;
  std::optional<CameraListEntry> entry(int index) const;
  std::vector<CameraListEntry> entries() const;
  void replace(std::vector<CameraListEntry> entries);
  // The cameras the last count left out because another process burns them.
  std::vector<CameraListEntry> held_elsewhere() const;
  void set_held_elsewhere(std::vector<CameraListEntry> entries);

 private:
  device::DevicePort& port_;
  mutable std::mutex mutex_;
  bool filled_ = false;
  std::vector<CameraListEntry> entries_;
  std::vector<CameraListEntry> held_elsewhere_;
};

}  // namespace burnbox::camera
