#pragma once

#include <cstdint>

#include "base/status.h"
#include "camera/camera_list.h"

namespace burnbox::camera {

// Counts the cameras the tool can program and refills `list` with them: USB
// first interfaces whose capture filter holds the tool's extension unit, or
// that the maker's driver runs with its tunnel. 1 with a count of 0 when the
// video input category cannot be listed or is empty.
[[nodiscard]] Status count_cameras(CameraList& list, uint32_t& count);

}  // namespace burnbox::camera
