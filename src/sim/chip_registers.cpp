/*
 * Reads a register list front to back, matching how Controller::power_on lets later entries
 * overwrite earlier ones.
 */
#include "sim/chip_registers.h"

namespace burnbox::sim::reg {

uint8_t power_on_value(std::span<const RegisterValue> registers, uint16_t address) {
  uint8_t value = 0;
  for (const RegisterValue& r : registers) {
    if (r.address == address) value = r.value;
  }
  return value;
}

}  // namespace burnbox::sim::reg
