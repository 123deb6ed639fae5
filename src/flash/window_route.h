#pragma once

#include <cstdint>

#include "base/status.h"
#include "camera/family_code.h"

namespace burnbox::flash {

class XuLink;

// The flash service's 64-byte data window (selector 22) at the address set on
// selector 14.
constexpr uint32_t kWindowSize = 64;

// Writes `count` bytes at a 16-bit flash address through the window, the rest
// of the window 0xFF. Family 'j' firmware takes the count in the first byte
// and the data after it, so it carries at most 63 bytes; the others take 64.
// kFail without sending when `count` exceeds that; else the selector 22
// status (or the selector 14 status when that failed).
[[nodiscard]] Status write_window(XuLink& link, uint16_t address, uint32_t count, const uint8_t* data);

// Reads the 64-byte window at `address` and copies its first `count` bytes
// (at most 64). Returns the status of the window read, or of the address set
// when that failed.
[[nodiscard]] Status read_window(XuLink& link, uint32_t address, uint32_t count, uint8_t* out);

// The most bytes a window write of this family carries.
uint32_t window_capacity(camera::FamilyCode family);

}  // namespace burnbox::flash
