#pragma once

#include <cstdint>
#include <memory>

#include "base/status.h"

namespace burnbox::camera {
class camera;
}

namespace burnbox::multi {

struct PortJob;

// The flash operations the multi-camera window runs on one port's camera:
// the flash type, the serial download of a prepared job (which reports its
// phases through the job's state and progress), and the read-back compare.
// Each call runs on the thread that owns the port at that moment.
class PortBurner {
 public:
  virtual ~PortBurner() = default;
  virtual uint8_t flash_type(camera::camera& cam) = 0;
  // 0 when the image is in the flash.
  virtual Status download(PortJob& job) = 0;
  // True when the flash holds the job's image.
  virtual bool verify(PortJob& job) = 0;
};

// Detects the flash type through the camera's channel. Downloads and
// compares are refused until the flash layer's download procedures are
// linked in, so no port can pass without them.
std::unique_ptr<PortBurner> make_port_burner();

}  // namespace burnbox::multi
