#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/device_record.h"
#include "sim/chip_profile.h"
#include "sim/enum_names.h"
#include "sim/flash_part.h"

namespace burnbox::sim {

enum class Transport { kKs, kTunnel, kBoth };
enum class XuKind { kPrimary, kAlternate, kNone };

inline constexpr std::array<EnumName<Transport>, 3> kTransportNames{
    {{Transport::kKs, "ks"}, {Transport::kTunnel, "tunnel"}, {Transport::kBoth, "both"}}};
inline constexpr std::array<EnumName<XuKind>, 3> kXuKindNames{
    {{XuKind::kPrimary, "primary"}, {XuKind::kAlternate, "alternate"}, {XuKind::kNone, "none"}}};
inline constexpr std::array<EnumName<device::SetupClass>, 2> kSetupClassNames{
    {{device::SetupClass::kImage, "image"}, {device::SetupClass::kCamera, "camera"}}};

// Faults armed on a camera. Transfer numbers count the camera's extension-unit
// transfers from the moment the fault was armed (the bench opened, or the
// fault was set while it ran), starting at 1.
struct FaultPlan {
  uint32_t serial = 0;         // changes whenever the faults are set again
  uint64_t fail_transfer = 0;  // 0: none
  Status fail_status = kStatusDeviceNotFunctioning;
  uint32_t fail_count = 1;         // consecutive transfers that fail
  int fail_selector = -1;          // count only transfers on this selector
  uint64_t drop_at = 0;            // power loss at this transfer; 0: none
  bool off_after_restart = false;  // the first restart after a flash program leaves the bus for good
  bool stuck_busy = false;
  bool bad_checksum = false;
  uint32_t not_ready = 0;  // the next transfers answer "not ready"

  bool any() const {
    return fail_transfer != 0 || drop_at != 0 || off_after_restart || stuck_busy || bad_checksum || not_ready != 0;
  }
  friend bool operator==(const FaultPlan&, const FaultPlan&) = default;
};

// One camera of a bench as its description gives it.
struct CameraConfig {
  uint32_t id = 0;  // unique on the bench, never reused
  std::string hub;
  uint32_t port = 0;
  uint8_t chip = 0;
  std::vector<RegisterValue> registers;  // in the order given
  FlashPart part;
  std::string flash_file;  // relative to the bench folder
  uint32_t block = 1024;   // length of selector 15
  Transport transport = Transport::kKs;
  XuKind xu = XuKind::kPrimary;
  bool second_function = false;  // a video function on interface 2 as well
  bool virtual_camera = false;   // a software camera, not on USB
  device::SetupClass setup_class = device::SetupClass::kImage;
  std::map<uint8_t, uint16_t> sizes;  // control lengths that differ from the usual
  uint8_t protection = 0;             // status register bits at plug time
  // Each transfer of this camera takes this many times its device time: a
  // slow camera, whose phases last long enough to be watched.
  uint32_t time_factor = 1;
  std::string trace;  // transfer log file, empty for none
  FaultPlan faults;
  int description_line = 0;  // where the camera's section starts

  std::string label() const { return hub + ":" + std::to_string(port); }
};

// The family the bench decides for a camera from its registers.
char camera_family(const CameraConfig& config);

}  // namespace burnbox::sim
