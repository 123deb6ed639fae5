#pragma once

#include <cstdint>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// Bulk erase, write and read through the camera firmware's flash service,
// using the command table loaded last.
constexpr uint32_t kSectorSize = 4096;

// Puts a 32-bit address (low byte first) to an address selector: selector
// 14 sets where the next block goes or comes from, 13 erases a sector.
[[nodiscard]] Status put_address(XuLink& link, uint8_t selector, uint32_t address);

// Erases the 4 KiB sector `index` (selector 13 with the sector's address,
// low byte first). Returns the selector's status.
[[nodiscard]] Status erase_sector(XuLink& link, uint32_t index);

// Sets the flash address (selector 14), then writes `length` bytes as one
// transfer block (selector 15). kFail when the address set fails, else the
// block's status (kStatusDeviceNotFunctioning is the one a download treats as
// fatal).
[[nodiscard]] Status write_block(XuLink& link, uint32_t address, uint32_t length, const uint8_t* data);

// Sets the flash address, then reads `length` bytes from selector 15 into
// `out` (copied only on success). kFail when the address set fails.
[[nodiscard]] Status read_block(XuLink& link, uint32_t address, uint32_t length, uint8_t* out);

}  // namespace burnbox::flash
