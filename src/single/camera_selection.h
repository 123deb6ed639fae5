#pragma once

#include <atomic>
#include <cstdint>

#include "camera/camera_identity.h"
#include "single/window_camera.h"

namespace burnbox::single {

// The camera the single-camera window has selected, as its selection read
// it: the list row and its camera object, the identity and ids the camera
// reports, its chip facts, and the device set it matched.
struct CameraSelection {
  int row = 0;
  WindowCamera* camera = nullptr;
  camera::CameraIdentity identity;
  uint16_t vid = 0, pid = 0, bcd = 0;
  uint8_t bank_layout = 0, chip_identity = 0;
  // Read by the window's queries beside a running job.
  std::atomic<bool> device_matched{true};
  int matched_set = -1;
};

}  // namespace burnbox::single
