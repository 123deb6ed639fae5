#pragma once

#include <functional>
#include <optional>

#include "flash/custom_definition.h"
#include "flash/flash_id.h"

namespace burnbox::flash {

class XuLink;

// Reads the camera's own list of custom definitions (from the station's
// files, with the station's key).
using DefinitionLoader = std::function<DefinitionList()>;

// What the flash layer keeps per camera beside the camera's engine: the last
// detected flash ID and the camera's own list of custom definitions, read
// once, on first need, by the loader its owner gave.
struct EngineState {
  FlashId cached_id{};  // all zero until a detection fills it
  std::optional<DefinitionList> own_definitions;
  // Without a loader the camera has no definitions of its own.
  DefinitionLoader load_own_definitions;
};

// `given` when the caller passes a list, else the engine's own list, loaded
// the first time.
const DefinitionList& definitions_for(EngineState& state, const DefinitionList* given);

// The cached ID, or a fresh get_flash_id answer (not stored) when the
// cached manufacturer or type byte is 0.
FlashId cached_or_fresh_id(XuLink& link, const EngineState& state);

}  // namespace burnbox::flash
