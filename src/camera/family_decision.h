#pragma once

#include <cstdint>

#include "camera/extension_unit_channel.h"
#include "camera/family_code.h"

namespace burnbox::camera {

// Whether a camera whose chip reports identity byte `chip_identity` (register
// 0x20FF) may be opened for the family `wanted`. 'e' accepts every chip.
bool accepts_chip(FamilyCode wanted, uint8_t chip_identity);

// Decides the channel's family and SPI chip-select value from the chip
// identity and the chip's own signature registers. A chip that no rule names
// keeps the family and chip-select value the channel had.
void decide_family(uint8_t chip_identity, ExtensionUnitChannel& channel);

}  // namespace burnbox::camera
