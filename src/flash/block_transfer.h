#pragma once

#include <cstdint>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// The retry rules of the firmware-service downloads.
constexpr int kBlockRetries = 3;
constexpr uint32_t kBlockRetrySleep_ms = 10;
constexpr int kEraseRetries = 3;
constexpr uint32_t kEraseRetrySleep_ms = 200;

// write_block / read_block under the download's rule: 0x8007001F (the camera
// is gone) fails at once; any other failure is retried up to three times,
// each after 10 ms. Returns the last attempt's status.
[[nodiscard]] Status write_block_retried(XuLink& link, uint32_t address, uint32_t length, const uint8_t* data);
[[nodiscard]] Status read_block_retried(XuLink& link, uint32_t address, uint32_t length, uint8_t* out);

// Erases sectors [first, end) with erase_sector, each failing sector retried
// up to three times after 200 ms. Stops at the first sector that still fails
// and returns its status; kOk when all were erased.
[[nodiscard]] Status erase_sectors_retried(XuLink& link, uint32_t first, uint32_t end);

// Asks the length of `selector` twice (the camera settles on the second
// answer) and returns the second query's status; `length` is 0 unless it
// was answered.
[[nodiscard]] Status query_length_twice(XuLink& link, uint8_t selector, uint32_t& length);

}  // namespace burnbox::flash
