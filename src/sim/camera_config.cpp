#include "sim/camera_config.h"

#include "base/protocol.h"

namespace burnbox::sim {

char camera_family(const CameraConfig& config) {
  ChipSignature s;
  s.chip = config.chip;
  auto value = [&](uint16_t address) {
    uint8_t v = 0;
    for (const RegisterValue& r : config.registers) {
      if (r.address == address) v = r.value;
    }
    return v;
  };
  s.reg_20d0 = value(0x20D0);
  s.reg_041b = value(0x041B);
  s.reg_04d2 = value(0x04D2);
  auto size17 = config.sizes.find(protocol::XU_FAMILY_O_PROBE);
  s.selector_17_is_4 = size17 != config.sizes.end() && size17->second == 4;
  return decide_family(s);
}

}  // namespace burnbox::sim
