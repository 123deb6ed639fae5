#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_identity.h"
#include "config/device_set.h"

// Which device set a camera belongs to: the rule both windows use to decide
// whether a camera may be programmed and with which image.
namespace burnbox::config {

// What the match looks at on the camera.
struct CameraFacts {
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd_device = 0;
  uint8_t chip_identity = 0;  // register 0x20FF
  uint8_t bank_layout = 0;    // register 0x2051, compared with a set's TOFU byte
};

// Reads the two registers the match looks at and takes the ids from the
// camera's identity. A register that cannot be read counts as 0.
CameraFacts read_camera_facts(camera::Camera& cam, const camera::CameraIdentity& identity);

struct DeviceSetMatch {
  int index = -1;        // the set's index; -1 when none fits or its image name is empty
  bool matched = false;  // a set fits (even one without an image)
  std::string image;     // the fitting set's image name
};

// The first set that fits wins: same vendor and product id, BCD 0 or equal,
// and either its BACKEND names the camera's chip or its TOFU byte (not 0xFF)
// equals register 0x2051. A controller running its boot code (the maker's
// vendor id with a boot-code product id) fits by the second condition alone.
DeviceSetMatch match_device_set(const std::vector<DeviceSet>& sets, const CameraFacts& camera);

// The maker's vendor id with product 0x0B09, 0x0B10 or 0x0B13.
bool runs_boot_code(uint16_t vid, uint16_t pid);

}  // namespace burnbox::config
