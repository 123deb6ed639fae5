#include "flash/engine_state.h"

#include "definitions/custom_definition_list.h"
#include "platform/folders.h"

namespace burnbox::flash {

const definitions::DefinitionList& definitions_for(EngineState& state, const definitions::DefinitionList* given) {
  if (given != nullptr) return *given;
  if (!state.own_definitions) {
    state.own_definitions = definitions::load_custom_definitions(platform::program_folder(), state.definition_key);
  }
  return *state.own_definitions;
}

FlashId cached_or_fresh_id(XuLink& link, const EngineState& state) {
  if (state.cached_id[0] != 0 && state.cached_id[1] != 0) return state.cached_id;
  return get_flash_id(link);
}

}  // namespace burnbox::flash
