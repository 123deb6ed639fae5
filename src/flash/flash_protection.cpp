/*
 * Clears or sets the flash's protection, with the camera family's facts deciding between the
 * auxiliary engine, a status register write and a refusal. On the auxiliary route the flash type
 * plays no part; the cached ID does, so it has to be filled before unprotect_flash runs for a
 * definition to be found.
 */
#include "flash/flash_protection.h"

#include <string_view>

#include "camera/family_facts.h"
#include "flash/aux_engine.h"
#include "flash/engine_state.h"
#include "flash/flash_type_table.h"
#include "flash/spi_register_route.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

constexpr uint8_t kLastLegacyFlashType = 10;

// Type 120, the unknown flash, lies in the gap between the two ranges and is refused, as are 254
// and 255.
bool handles_type(uint8_t flash_type) {
  return flash_type <= kLastLegacyFlashType || (flash_type >= kFirstBuiltinFlashType && flash_type <= kFlashTypeCustom);
}

// Parts that need EWSR before a status register write.
bool needs_ewsr(uint8_t flash_type) { return flash_type == 1 || flash_type == 170; }

}  // namespace

Status unprotect_flash(XuLink& link, EngineState& state, uint8_t flash_type, const DefinitionList* list) {
  const camera::FamilyFacts& facts = camera::facts_of(link.family());
  if (facts.unprotect == camera::Unprotect::kAuxEngine) {
    const DefinitionList& definitions = definitions_for(state, list);
    // No match is no error: the engine then gets a null definition.
    const CustomDefinition* definition =
        definitions.empty() ? nullptr : find_custom_definition(state.cached_id, definitions);
    return aux_unprotect(link, definition);
  }
  if (!handles_type(flash_type) || facts.unprotect == camera::Unprotect::kNotSupported) return kUnsupported;
  return write_status(link, kStatusUnprotected, needs_ewsr(flash_type));
}

Status protect_flash(XuLink& link, uint8_t flash_type) {
  if (!handles_type(flash_type) || !camera::facts_of(link.family()).can_protect) return kUnsupported;
  return write_status(link, kStatusProtected, needs_ewsr(flash_type));
}

}  // namespace burnbox::flash
