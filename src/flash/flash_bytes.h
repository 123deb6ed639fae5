#pragma once

#include <cstdint>

#include "base/status.h"
#include "camera/family_code.h"

namespace burnbox::flash {

class XuLink;

// Small programs and reads at a 16-bit flash address (headers, markers).
// Families 'j', 'k' and 'm' go through the flash service's 64-byte window
// (at most 63 bytes on 'j', 64 on the others); every other family drives the
// register SPI master (at most 32 bytes). A count over the route's limit is
// refused with kFail before anything is sent.
//
// Results: the window's status on the window route; on the register route
// kOk, or kFail when a register access failed or the flash stayed busy.
[[nodiscard]] Status write_bytes(XuLink& link, uint16_t address, uint32_t count, const uint8_t* data);
[[nodiscard]] Status read_bytes(XuLink& link, uint16_t address, uint32_t count, uint8_t* out);

// True for the families whose small transfers use the window.
bool uses_window_route(camera::FamilyCode family);

}  // namespace burnbox::flash
