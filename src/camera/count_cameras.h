#pragma once

#include <cstdint>
#include <functional>

#include "base/status.h"
#include "camera/camera_identity.h"
#include "camera/camera_list.h"

namespace burnbox::camera {

// Counts the cameras the tool can program and refills `list` with them: USB
// first interfaces whose capture filter holds the tool's extension unit, or
// that the maker's driver runs with its tunnel. 1 with a count of 0 when the
// video input category cannot be listed or is empty.
[[nodiscard]] Status count_cameras(CameraList& list, uint32_t& count);

// The same, counting only the cameras whose identity (read from the device
// records, without a request to the camera) `takes_part` accepts: the others
// are not touched at all, so that a process that burns one chosen camera
// leaves the cameras of the station's other processes alone.
[[nodiscard]] Status count_cameras(CameraList& list, uint32_t& count,
                                   const std::function<bool(const CameraIdentity&)>& takes_part);

}  // namespace burnbox::camera
