#pragma once

#include <cstdint>

#include "base/status.h"
#include "flash/flash_id.h"

namespace burnbox::flash {
struct CustomDefinition;
}  // namespace burnbox::flash

namespace burnbox::flash {

class XuLink;

// Values of the auxiliary SPI engine of family 'n' controllers, a small
// command sequencer (its registers are in the register map).
constexpr uint8_t kAuxNewCommand = 0x10;
constexpr uint8_t kAuxRun = 0x01;
constexpr uint8_t kAuxRunning = 0x80;
constexpr uint32_t kAuxSettleMs = 100;

// Runs the queued command and waits for it: 100 ms, then polls until the
// running bit clears. False when a register access failed or the bit stayed
// set past the bound of kAuxCommandBound.
bool aux_run_and_wait(XuLink& link);

// The ID read of the auxiliary engine: 0x9F, then 0x90, then 0xAB, whatever
// opcode was asked for, until one answer is not blank. False when all three
// are blank or a register access failed.
bool aux_read_flash_id(XuLink& link, FlashId& id);

// The number of status register bytes that clearing the protection writes
// for a flash ID: the listed parts override `fallback` (the definition's
// count, or 1).
int aux_status_byte_count(const FlashId& id, int fallback);

// Clears the flash's status register (its protection bits) through the
// auxiliary engine: write enable, then a status write of the counted zero
// bytes followed by status polling. kOk, or kFail when the ID cannot be read,
// a register write fails or the engine stays busy.
[[nodiscard]] Status aux_unprotect(XuLink& link, const CustomDefinition* definition);

}  // namespace burnbox::flash
