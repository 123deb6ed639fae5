#pragma once

#include <optional>

#include "definitions/custom_definition.h"
#include "definitions/definition_cipher.h"
#include "flash/flash_id.h"

namespace burnbox::flash {

class XuLink;

// What the flash layer keeps per camera beside the camera's engine: the last
// detected flash ID, the camera's own list of custom definitions (read once,
// on first need) and the key that decrypts them.
struct EngineState {
  FlashId cached_id{};  // all zero until a detection fills it
  std::optional<definitions::DefinitionList> own_definitions;
  definitions::DefinitionKey definition_key = definitions::kBuiltinDefinitionKey;
};

// `given` when the caller passes a list, else the engine's own list, loaded
// from the extension folder of the program folder the first time.
const definitions::DefinitionList& definitions_for(EngineState& state, const definitions::DefinitionList* given);

// The cached ID, or a fresh get_flash_id answer (not stored) when the
// cached manufacturer or type byte is 0.
FlashId cached_or_fresh_id(XuLink& link, const EngineState& state);

}  // namespace burnbox::flash
