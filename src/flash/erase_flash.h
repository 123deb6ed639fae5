#pragma once

#include <cstdint>

#include "base/result.h"
#include "base/status.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class FlashCamera;

// Erases the whole flash of the type's size, sector by sector, after
// clearing the status-register protection (the downloads leave the part
// protected, and a protected part would erase nothing). Family 'o'
// controllers with two flash banks have both erased and their bank register
// restored. Stops at the first sector that fails; the sectors before it stay
// erased. kOk erased, kFail failed, kUnsupported a flash type whose command
// table cannot be set.
Result erase_flash(FlashCamera& fc, FlashType flash_type);

}  // namespace burnbox::flash
