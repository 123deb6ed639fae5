#include "config/match_device_set.h"

#include "base/discard.h"
#include "base/maker_ids.h"
#include "base/protocol.h"
#include "camera/chip_backend_table.h"
#include "camera/register_map.h"

namespace burnbox::config {
namespace {

bool chip_fits(const DeviceSet& set, const CameraFacts& camera) {
  if (camera::backend_matches_chip(camera.chip_identity, set.backend)) return true;
  // A TOFU byte of 0xFF switches this comparison off, so even a camera whose register reads 0xFF
  // does not fit through it.
  return set.tofu != 0xFF && set.tofu == camera.bank_layout;
}

bool ids_fit(const DeviceSet& set, const CameraFacts& camera) {
  return set.vid == camera.vid && set.pid == camera.pid && (set.bcd == 0 || set.bcd == camera.bcd_device);
}

}  // namespace

bool runs_boot_code(uint16_t vid, uint16_t pid) {
  if (vid != maker_ids().maker_vid) return false;
  for (uint16_t boot_pid : protocol::kBootCodePids) {
    if (pid == boot_pid) return true;
  }
  return false;
}

DeviceSetMatch match_device_set(const std::vector<DeviceSet>& sets, const CameraFacts& camera) {
  const bool boot_code = runs_boot_code(camera.vid, camera.pid);
  for (size_t i = 0; i < sets.size(); ++i) {
    const DeviceSet& set = sets[i];
    if ((boot_code || ids_fit(set, camera)) && chip_fits(set, camera)) {
      // A fitting set without an image still ends the search. The index is then -1 although
      // matched is true, so only matched tells this case from no fit.
      return {.index = set.image.empty() ? -1 : static_cast<int>(i), .matched = true, .image = set.image};
    }
  }
  return {};
}

CameraFacts read_camera_facts(camera::Camera& cam, const camera::CameraIdentity& identity) {
  CameraFacts facts{.vid = identity.vid, .pid = identity.pid, .bcd_device = identity.bcd_device};
  discard(cam.read_register(camera::reg::kBankLayout, facts.bank_layout),
          "an unread register keeps 0, which matches only a set that asks for 0");
  discard(cam.read_register(camera::reg::kChipIdentity, facts.chip_identity),
          "an unread register keeps 0, which matches only a set that asks for 0");
  return facts;
}

}  // namespace burnbox::config
