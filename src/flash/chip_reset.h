#pragma once

#include "flash/xu_link.h"

namespace burnbox::flash {

// Registers of the controller's restart timer.
constexpr uint16_t kRestartCountRegister = 0x2030;  // 24 bits, 0x2030 to 0x2032, low byte first
constexpr uint16_t kRestartModeRegister = 0x2033;
constexpr uint16_t kRestartEnableRegister = 0x2034;

// Restarts the controller through its restart timer; the camera then leaves
// the bus and enumerates again. True only when every register write
// succeeded; stops at the first that fails.
bool reset_chip(XuLink& link);

}  // namespace burnbox::flash
