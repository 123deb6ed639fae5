#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera_identity.h"
#include "config/window_settings.h"
#include "multi/port_job.h"

namespace burnbox::camera {
class camera;
}

// Choosing a port's image by device set and preparing it: the values a
// camera will receive (display) or the patched image itself (burn).
namespace burnbox::multi {

// What the device-set match compares.
struct ChipFacts {
  camera::CameraIdentity identity;
  uint8_t tofu = 0;      // register 0x2051
  uint8_t identity_register = 0;  // register 0x20FF
};

ChipFacts read_chip_facts(camera::camera& cam);

// The matching device set and the image file it names, or -1.
int MatchDeviceSet(const ChipFacts& facts, const config::MultiWindowSettings& settings, std::string& image_file);

// The values a row shows: columns 5 to 8.
struct RowValues {
  std::string vid_pid;
  std::array<std::string, 3> strings;  // iSerialNumber, iManufacturer, iProduct
};

// Display mode: the values the camera `steps` places along the rule files
// would receive. False on a missing rule file or a rule failure (the columns
// filled so far stay).
bool preview_job_values(const config::MultiWindowSettings& settings, const config::DeviceSet& set, int steps,
                        RowValues& values, std::string& log);

// Burn mode: patches `image` (its first `length` bytes) with the next
// values of the rule files, which advance, and the device set's new ids; fills
// the job's image and returns its length, 0 on failure (message in `log`).
int32_t prepare_job_image(const config::MultiWindowSettings& settings, const config::DeviceSet& set,
                          uint8_t flash_type, std::vector<uint8_t> image, PortJob& job, RowValues& values,
                          std::string& log);

}  // namespace burnbox::multi
