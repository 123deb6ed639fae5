#include "base/clock.h"
#include "base/job_timeline.h"
#include "config/burn_log.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr int kMaxWraps = 100;
constexpr uint32_t kAttemptPauseMs = 200;

}  // namespace

// After a restart the camera leaves and comes back, perhaps at another list
// position; it is the one plugged into the same hub port.
int SingleWindow::RefindCamera(WindowCamera& cam, camera::FamilyCode family) {
  timeline::enter(timeline::Phase::kRestartRefind);
  int wraps = 0;
  const int listed = std::max<int>(1, static_cast<int>(cameras.size()));
  for (int index = 0;; ++index) {
    if (index >= listed) {
      index = 0;
      ++wraps;
    }
    if (wraps > kMaxWraps) break;
    cam.release();
    lastCameraStatus_ = cam.open(family, index);
    if (lastCameraStatus_ == kOk) {
      camera::CameraIdentity found;
      cam.cam->read_identity(found);
      if (found.port == identity.port && found.hub_id == identity.hub_id) return kOk;
    } else {
      ++wraps;
    }
    clock::sleep_ms(kAttemptPauseMs);
  }
  config::WriteBurnLog("       Can't find device, stop download. (timeout)");
  AppendLog("Can't find device, stop download. (timeout)\r\n");
  jobSucceeded = false;
  return kFail;
}

}  // namespace burnbox::single
