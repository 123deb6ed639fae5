#pragma once

#include "flash/custom_definition.h"
#include "flash/flash_type.h"

namespace burnbox::flash {

class XuLink;
struct EngineState;

// What the flash commands that depend on the part need together: the camera's
// link, the flash layer's state for it, the flash type the camera was given
// and the custom definitions to use (null: the engine's own list). Borrowed
// for one call; it owns nothing.
struct FlashContext {
  XuLink& link;
  EngineState& state;
  FlashType type;
  const DefinitionList* definitions = nullptr;
};

}  // namespace burnbox::flash
