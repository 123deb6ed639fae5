/*
 * Turns one register bit into a variant letter: 0x80 gives 'T', 0x7F gives 'S'.
 */
#include "camera/chip_variant.h"

#include "camera/registers.h"

namespace burnbox::camera {

char GetChipVariant(xu_channel& channel) {
  uint8_t value = 0;
  ReadRegister8(channel, kChipVariantRegister, value);
  return (value & kChipVariantTwoStageBit) != 0 ? 'T' : 'S';
}

}  // namespace burnbox::camera
