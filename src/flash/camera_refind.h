#pragma once

#include <cstdint>

#include "base/status.h"
#include "camera/camera_identity.h"
#include "camera/family_code.h"

namespace burnbox::flash {

class FlashCamera;

// Finding a camera again after it restarted (or after its channel was let
// go) and binding the camera object to it. Each search is bounded: a camera
// that never comes back ends in kFail, not in a hang.

// Family 'n' after a loader request: walks the camera indexes round-robin,
// opening each as family 'n', until one's location text occurs inside the
// location taken before the restart (and, where both are known, it hangs on
// the same hub). 200 ms after every attempt; more than `max_rounds` full
// rounds without a match fail. The list is counted again before every round,
// so a camera that enumerates late is still found.
constexpr int kLoaderRestartRounds = 200;
constexpr uint32_t kRefindAttemptSleep_ms = 200;
[[nodiscard]] Status refind_by_location(FlashCamera& fc, const camera::CameraIdentity& before,
                                        int max_rounds = kLoaderRestartRounds);

// The same camera by its place: same hub identity, port number and interface
// number, opened as `family`. Tries `rounds` rounds, `pause_ms` apart.
[[nodiscard]] Status refind_by_port(FlashCamera& fc, const camera::CameraIdentity& before, camera::FamilyCode family,
                                    int rounds, uint32_t pause_ms);

}  // namespace burnbox::flash
