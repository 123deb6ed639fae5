#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "base/status.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class FlashCamera;

// The dump read: `size` bytes (at least 64 KiB) of the flash into `out`,
// which holds at least that many. Family 'n' reads a two-stage layout from
// the end of its loader (from 0 with the operator's override: Shift and
// Control held as the dump started), and a flash
// without the layout through the controller's loader, which it restarts into
// and finds again on its port; the camera is then left in the loader with
// the post-download settings applied and released. kOk read, kFail failed.
Result read_flash(FlashCamera& fc, std::span<uint8_t> out, FlashType flash_type, uint32_t size,
                  bool operator_override = false);

// One 4 KiB sector (index 0 to 0xFFFFFF) into `out` (4 KiB). 0 read, 1
// failed, 160 for a flash type outside 0 to 10 and 121 to 180 or one whose
// command table cannot be set.
Result read_sector(FlashCamera& fc, std::span<uint8_t> out, uint32_t sector, FlashType flash_type);

}  // namespace burnbox::flash
