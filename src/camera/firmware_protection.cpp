#include "camera/firmware_protection.h"

#include <array>

#include "camera/register_map.h"
#include "camera/registers.h"

namespace burnbox::camera {
namespace {

constexpr std::array<uint8_t, 4> kSignature = {'F', 'W', 'P', 'O'};

// The bit of register 0x2045 that is clear while the firmware is protected.
struct ProtectionBit {
  FamilyCode family;
  uint8_t mask;
};
constexpr ProtectionBit kProtectionBits[] = {
    {.family = camera::FamilyCode::kN, .mask = 0x08},
    {.family = camera::FamilyCode::kK, .mask = 0x04},
};

bool has_signature(ExtensionUnitChannel& channel) {
  for (uint16_t i = 0; i < kSignature.size(); ++i) {
    uint8_t value = 0;
    if (failed(read_register8(channel, static_cast<uint16_t>(camera::reg::kFirmwareSignature + i), value)))
      return false;
    if (value != kSignature[i]) return false;
  }
  return true;
}

}  // namespace

bool is_firmware_protected(ExtensionUnitChannel& channel) {
  if (!has_signature(channel)) return false;
  for (const ProtectionBit& bit : kProtectionBits) {
    if (bit.family != channel.family) continue;
    uint8_t value = 0;
    // A failed read leaves 0, which reads as protected: the cautious answer.
    (void)read_register8(channel, camera::reg::kProtection, value);
    return (value & bit.mask) == 0;
  }
  return false;
}

}  // namespace burnbox::camera
