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

constexpr FlashType kLastLegacyFlashType{10};

bool handles_type(FlashType flash_type) {
  return flash_type <= kLastLegacyFlashType || (flash_type >= kFirstBuiltinFlashType && flash_type <= kFlashTypeCustom);
}

// Parts that need EWSR before a status register write.
bool needs_ewsr(FlashType flash_type) { return flash_type == FlashType{1} || flash_type == FlashType{170}; }

}  // namespace

Status unprotect_flash(const FlashContext& flash) {
  const camera::FamilyFacts& facts = camera::facts_of(flash.link.family());
  if (facts.unprotect == camera::Unprotect::kAuxEngine) {
    const DefinitionList& definitions = definitions_for(flash.state, flash.definitions);
    const CustomDefinition* definition =
        definitions.empty() ? nullptr : find_custom_definition(flash.state.cached_id, definitions);
    return aux_unprotect(flash.link, definition);
  }
  if (!handles_type(flash.type) || facts.unprotect == camera::Unprotect::kNotSupported) return kUnsupported;
  return write_status(flash.link, kStatusUnprotected, needs_ewsr(flash.type));
}

Status protect_flash(XuLink& link, FlashType flash_type) {
  if (!handles_type(flash_type) || !camera::facts_of(link.family()).can_protect) return kUnsupported;
  return write_status(link, kStatusProtected, needs_ewsr(flash_type));
}

}  // namespace burnbox::flash
