#pragma once

#include <cstdint>
#include <memory>

#include "base/status.h"
#include "camera/family_code.h"
#include "flash/flash_type.h"

namespace burnbox::multi {

struct PortJob;

// The flash operations the multi-camera window runs on one port's camera
// (the job's camera and its flash layer view). Each call runs on the thread
// that owns the port at that moment.
class PortBurner {
 public:
  virtual ~PortBurner() = default;
  virtual flash::FlashType flash_type(PortJob& job) = 0;
  // Hands the prepared image, its flash type and the job's report bytes to
  // the camera's engine (window thread, before the worker starts).
  virtual void store(PortJob& job) = 0;
  // The serial download of the stored job; 0 when the image is in the flash.
  // The download reports its phases through the job's state and progress.
  [[nodiscard]] virtual Status download(PortJob& job) = 0;
  // The parallel-flash download of the stored job with its mode bytes.
  [[nodiscard]] virtual Status download_parallel(PortJob& job) = 0;
  // True when the flash holds the job's image; `family` is the family the
  // camera is read as.
  virtual bool verify(PortJob& job, camera::FamilyCode family) = 0;
};

// Drives the cameras through the flash layer.
std::unique_ptr<PortBurner> make_port_burner();

}  // namespace burnbox::multi
