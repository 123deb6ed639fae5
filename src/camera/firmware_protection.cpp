#include "camera/firmware_protection.h"

#include <array>

#include "base/discard.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "camera/registers.h"

namespace burnbox::camera {
namespace {

constexpr std::array<uint8_t, 4> kSignature = {'F', 'W', 'P', 'O'};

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
  const uint8_t bit = facts_of(channel.family).firmware_protection_bit;
  if (bit == 0) return false;
  uint8_t value = 0;
  discard(read_register8(channel, camera::reg::kProtection, value),
          "a failed read leaves 0, which reads as protected: the cautious answer");
  return (value & bit) == 0;
}

}  // namespace burnbox::camera
