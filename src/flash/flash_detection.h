#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flash/custom_definition.h"
#include "flash/flash_context.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;
struct EngineState;

// Identifies the camera's flash: the 0x90 answer against the table's 0x90
// rows, else the 0xAB answer, else the 0x9F answer; the answer read last
// fills the ID cache. A flash the table does not know is type 180 when a
// custom definition has its ID (or when it answered the unknown ID itself),
// else kFlashTypeUnknown. With no `list` the engine's own list is used.
FlashType detect_flash_type(XuLink& link, EngineState& state, const DefinitionList* list = nullptr);

// Size in bytes: the table's size for types 121 to 179; for every other type
// the FLASH_SIZE of the custom definition matching the camera's ID, else
// 128 KiB.
uint32_t flash_size_for_type(const FlashContext& flash);

// The NAME of the custom definition matching the cached ID; nullopt when none
// matches or the match carries the unknown ID.
std::optional<std::string> custom_flash_name(EngineState& state, const DefinitionList* list = nullptr);

}  // namespace burnbox::flash
