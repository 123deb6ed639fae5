#pragma once

#include "camera/xu_channel.h"

namespace burnbox::camera {

// Register whose bit 7 marks the two-stage ('T') controller variant.
constexpr uint16_t kChipVariantRegister = 0x20D9;
constexpr uint8_t kChipVariantTwoStageBit = 0x80;

// 'T' when bit 7 of register 0x20D9 is set, otherwise 'S'. A failed read
// counts as the bit clear.
char GetChipVariant(xu_channel& channel);

}  // namespace burnbox::camera
