#pragma once

#include <array>
#include <cstdint>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// The controller's address space maps the flash at 0x800000; a 32-bit read
// there returns four flash bytes, the first of them in value[3].
constexpr uint32_t kFlashInControllerSpace = 0x800000;

// Four bytes at a 32-bit controller address (selectors 26 and 27), low byte
// first; `value` is left as it was unless the read succeeded.
[[nodiscard]] Status read_register32(XuLink& link, uint32_t address, std::array<uint8_t, 4>& value);

}  // namespace burnbox::flash
