#include "flash/camera_refind.h"

#include "base/clock.h"
#include "base/discard.h"
#include "base/job_timeline.h"
#include "base/trace.h"
#include "camera/count_cameras.h"
#include "families/facts_registry.h"
#include "flash/flash_camera.h"

namespace burnbox::flash {
namespace {

// The new location only has to occur within the old one. Hub IDs can rule out a match only when
// both are known.
bool same_location(const camera::CameraIdentity& before, const camera::CameraIdentity& now) {
  // An empty location text occurs inside any other; it identifies nothing.
  if (now.location.empty() || before.location.find(now.location) == std::string::npos) return false;
  return before.hub_id.empty() || now.hub_id.empty() || before.hub_id == now.hub_id;
}

// Stricter than same_location: without a saved hub ID nothing matches.
bool same_port(const camera::CameraIdentity& before, const camera::CameraIdentity& now) {
  return !before.hub_id.empty() && now.hub_id == before.hub_id && now.port == before.port &&
         now.interface_number == before.interface_number;
}

uint32_t recount(FlashCamera& fc) {
  uint32_t count = 0;
  discard(camera::count_cameras(fc.cam().list(), count),
          "a failed count leaves 0 cameras: another round, or not found");
  return count;
}

// Opens the camera at `index` as `family`; true with its identity when it
// opened.
bool open_at(FlashCamera& fc, camera::FamilyCode family, int index, camera::CameraIdentity& identity) {
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  if (fc.cam().open(family, index) != kOk) return false;
  identity = {};
  return fc.cam().read_identity(identity) == kOk;
}

}  // namespace

Status refind_by_location(FlashCamera& fc, const camera::CameraIdentity& before, int max_rounds) {
  timeline::enter(timeline::Phase::kRestartRefind);
  for (int round = 0; round <= max_rounds; ++round) {
    const uint32_t count = recount(fc);
    for (uint32_t index = 0; index < count; ++index) {
      camera::CameraIdentity now;
      const bool opened = open_at(fc, families::flash_loader_family(), static_cast<int>(index), now);
      clock::sleep_ms(kRefindAttemptSleep_ms);
      if (opened && same_location(before, now)) {
        fc.rebind();
        return kOk;
      }
    }
    if (count == 0) clock::sleep_ms(kRefindAttemptSleep_ms);
  }
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  trace("camera did not come back at %s\n", before.location.c_str());
  return kFail;
}

Status refind_by_port(FlashCamera& fc, const camera::CameraIdentity& before, camera::FamilyCode family, int rounds,
                      uint32_t pause_ms) {
  timeline::enter(timeline::Phase::kRestartRefind);
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) clock::sleep_ms(pause_ms);
    const uint32_t count = recount(fc);
    for (uint32_t index = 0; index < count; ++index) {
      camera::CameraIdentity now;
      if (open_at(fc, family, static_cast<int>(index), now) && same_port(before, now)) {
        fc.rebind();
        return kOk;
      }
    }
  }
  discard(fc.cam().close(), "close always succeeds");
  fc.rebind();
  return kFail;
}

}  // namespace burnbox::flash
