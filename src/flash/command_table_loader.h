#pragma once

#include <cstdint>

#include "base/result.h"
#include "base/status.h"
#include "flash/command_table.h"
#include "flash/flash_context.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;
struct EngineState;

// Sends a command table to the flash service: slots 1 to 12 (selector 7
// then selector 8), the program mode (selector 16), then asks the length of
// selector 15. The individual sends are not checked; the closing length
// query's status is the result.
[[nodiscard]] Status send_command_table(XuLink& link, const CommandTable& table);

// Sends the built-in table of the flash type's class (a custom type gets the
// class 0 table here).
[[nodiscard]] Status load_command_table(XuLink& link, FlashType flash_type);

// As load_command_table, but a custom type (class 10) takes its table from
// the definition matching the camera's flash ID: kFail when none matches,
// kOk without sending anything when the match carries the unknown ID.
Result set_flash_type(const FlashContext& flash);

}  // namespace burnbox::flash
