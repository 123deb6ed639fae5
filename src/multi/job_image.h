#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera_identity.h"
#include "camera/family_code.h"
#include "config/window_settings.h"
#include "flash/flash_type_table.h"
#include "image/image_layout.h"
#include "multi/port_job.h"

namespace burnbox::camera {
class Camera;
}

// Choosing a port's image by device set and preparing it: the values a
// camera will receive (display) or the patched image itself (burn).
namespace burnbox::multi {

// The matching device set and the image file it names, or -1 (also when no
// set is configured).
int device_set_for_camera(camera::Camera& cam, const config::MultiWindowSettings& settings, std::string& image_file);

// The values a row shows: columns 5 to 8.
struct RowValues {
  std::string vid_pid;
  std::array<std::string, 3> strings;  // iSerialNumber, iManufacturer, iProduct
};

// A value a rule file will give, shown before it is taken: marked as a
// prediction, since the ports before may take other values or none.
std::string predicted_value(const std::string& value);

// Display mode: the values the camera `steps` places along the rule files
// would receive, as predictions. False on a missing rule file or a rule
// failure (the columns filled so far stay).
bool preview_job_values(const config::MultiWindowSettings& settings, const config::DeviceSet& set, int steps,
                        RowValues& values, std::string& log);

// What the burn preparation takes from the port's camera.
struct PortCamera {
  camera::FamilyCode family = camera::FamilyCode::kUndecided;
  flash::FlashType flash_type = flash::kFlashTypeUnknown;
  camera::CameraIdentity identity;
  // The first 64 KiB of its flash; read only where the ids are taken from
  // the camera (family 'l' with the strings in their own block).
  std::vector<uint8_t> flash_head;
};

// Whether the preparation of a camera of `family` needs its flash head.
bool needs_flash_head(const config::MultiWindowSettings& settings, camera::FamilyCode family);

// Burn mode: patches `image` with the next values of the rule files, which
// advance, and the device set's new ids; fills the job's image (and, for
// family 'f' images, its identity and string block) and returns its length,
// 0 on failure (message in `log`).
int32_t prepare_job_image(const config::MultiWindowSettings& settings, const config::DeviceSet& set,
                          const PortCamera& camera, std::vector<uint8_t> image, PortJob& job, RowValues& values,
                          std::string& log);

}  // namespace burnbox::multi
