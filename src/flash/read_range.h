#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;

// Reads flash [start, end) through the firmware's flash service into `out`,
// which is indexed by flash address (bytes past its end are not stored).
// Loads the type's command table first. In blocks of the transfer length of
// selector 15; with a length of 4096 the address is set once and the service
// advances it itself. A camera that answers no length is read through the
// 64-byte window instead. kOk read, kFail when a transfer failed.
Result read_range(XuLink& link, std::span<uint8_t> out, FlashType flash_type, uint32_t start, uint32_t end);

// The same, with `out` holding the range from its first byte (out[0] is the
// byte at `start`), for ranges far up in a large flash.
Result read_range_at(XuLink& link, std::span<uint8_t> out, FlashType flash_type, uint32_t start, uint32_t end);

}  // namespace burnbox::flash
