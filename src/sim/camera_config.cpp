/*
 * Builds the signature that decide_family sorts on, taking registers at their power-on values and
 * one control length from the size overrides.
 */
#include "sim/camera_config.h"

#include "base/protocol.h"
#include "sim/chip_registers.h"

namespace burnbox::sim {

char camera_family(const CameraConfig& config) {
  ChipSignature s;
  s.chip = config.chip;
  s.reg_20d0 = reg::power_on_value(config.registers, reg::kBootRequest);
  s.reg_041b = reg::power_on_value(config.registers, reg::kVariantSignatureA);
  s.reg_04d2 = reg::power_on_value(config.registers, reg::kVariantSignatureB);
  // Without an entry for this selector the flag stays false.
  auto size17 = config.sizes.find(protocol::XU_FAMILY_O_PROBE);
  s.selector_17_is_4 = size17 != config.sizes.end() && size17->second == 4;
  return decide_family(s);
}

}  // namespace burnbox::sim
