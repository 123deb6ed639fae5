#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "camera/extension_unit_channel.h"

// The controller's registers through the extension unit: 8-bit registers at
// 16-bit addresses (selectors 2 and 3) and, on some chips, 32-bit registers
// (selectors 26 and 27). Addresses and values travel low byte first. A failed
// read leaves the output as it was, so callers preset it.
namespace burnbox::camera {

// Writes the address, then reads one byte; the status is that of the read.
[[nodiscard]] Status read_register8(ExtensionUnitChannel& channel, uint16_t address, uint8_t& value);
// Writes the address, then the value; the status is that of the value write.
[[nodiscard]] Status write_register8(ExtensionUnitChannel& channel, uint16_t address, uint8_t value);
// Writes the 32-bit address, then reads the 4-byte value (low byte first).
[[nodiscard]] Status read_register32(ExtensionUnitChannel& channel, uint32_t address, std::span<uint8_t, 4> value);

}  // namespace burnbox::camera
