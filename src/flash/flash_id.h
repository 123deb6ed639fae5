#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// Three ID bytes in the order the flash sends them: manufacturer, memory
// type, capacity (for 0x9F).
using FlashId = std::array<uint8_t, 3>;

// The identification opcodes.
constexpr uint8_t kOpcodeJedecId = 0x9F;
constexpr uint8_t kOpcodeManufacturerId = 0x90;
constexpr uint8_t kOpcodeDeviceId = 0xAB;

// Stands for "no usable ID" ('0', 'd', 'x'); also the ID of a custom
// definition that is not usable.
constexpr FlashId kUnknownFlashId = {0x30, 0x64, 0x78};

// An answer of only 0x00 or only 0xFF: nothing answered on the bus.
bool is_blank_id(const FlashId& id);

// Reads the answer to one opcode on the route the controller needs (flash
// service slot 13, auxiliary engine, or the register SPI master). True when
// an answer was read; `id` is left as it was otherwise.
bool read_flash_id(XuLink& link, uint8_t opcode, FlashId& id);

// Tries 0x9F, then 0xAB, then 0x90; falls back to the unknown ID.
FlashId get_flash_id(XuLink& link);

// The window's check of one opcode: the read failed or the answer is blank.
bool id_read_failed(XuLink& link, uint8_t opcode, FlashId& id);

// The raw ID line of the window: the first good answer of 0x9F, 0x90, 0xAB as
// "0x9F: 0x%.2X, 0x%.2X, 0x%.2X", or "Read ID fail.".
std::string raw_flash_id_text(XuLink& link);

}  // namespace burnbox::flash
