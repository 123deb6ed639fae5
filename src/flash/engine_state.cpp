#include "flash/engine_state.h"

namespace burnbox::flash {

const DefinitionList& definitions_for(EngineState& state, const DefinitionList* given) {
  if (given != nullptr) return *given;
  if (!state.own_definitions) {
    state.own_definitions = state.load_own_definitions ? state.load_own_definitions() : DefinitionList{};
  }
  return *state.own_definitions;
}

FlashId cached_or_fresh_id(XuLink& link, const EngineState& state) {
  if (state.cached_id[0] != 0 && state.cached_id[1] != 0) return state.cached_id;
  return get_flash_id(link);
}

}  // namespace burnbox::flash
