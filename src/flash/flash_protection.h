#pragma once

#include <cstdint>

#include "base/result.h"
#include "base/status.h"
#include "flash/custom_definition.h"
#include "flash/flash_context.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;
struct EngineState;

// Status register values around a program run.
constexpr uint8_t kStatusUnprotected = 0x00;
constexpr uint8_t kStatusProtected = 0x0C;

// Clears the flash's protection before a program run. Family 'n' clears it
// through the auxiliary engine, with the custom definition matching the
// cached ID when there is one (its result is returned). Otherwise types above
// 10 outside 121 to 180, and families 'j', 'k', 'm' and 'o', give
// kUnsupported without sending anything; the rest write the status register
// 0x00 on the register route (with EWSR for types 1 and 170).
Result unprotect_flash(const FlashContext& flash);

// Sets the protection again after a program run: status register 0x0C on the
// register route; kUnsupported for the same types and for families 'j', 'k',
// 'm', 'n' and 'o'.
[[nodiscard]] Status protect_flash(XuLink& link, FlashType flash_type);

}  // namespace burnbox::flash
