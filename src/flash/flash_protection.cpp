#include "flash/flash_protection.h"

#include <string_view>

#include "base/text.h"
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
bool needs_ewsr(FlashType flash_type) {
  constexpr FlashType kEwsrParts[] = {1, 170};
  return flash_type == kEwsrParts[0] || flash_type == kEwsrParts[1];
}

}  // namespace

Result unprotect_flash(const FlashContext& flash) {
  const camera::FamilyFacts& facts = camera::facts_of(flash.link.family());
  if (facts.unprotect == camera::Unprotect::kAuxEngine) {
    const DefinitionList& definitions = definitions_for(flash.state, flash.definitions);
    const CustomDefinition* definition =
        definitions.empty() ? nullptr : find_custom_definition(flash.state.cached_id, definitions);
    const Status cleared = aux_unprotect(flash.link, definition);
    if (cleared == kOk) return kOk;
    return Result(cleared).prefixed("clearing the protection through the auxiliary engine");
  }
  if (!handles_type(flash.type))
    return Result(kUnsupported, format("flash type %u has no protection to clear", flash.type.number()));
  if (facts.unprotect == camera::Unprotect::kNotSupported) {
    return Result(kUnsupported, format("family '%c' clears no protection", camera::letter(flash.link.family())));
  }
  const Status written = write_status(flash.link, kStatusUnprotected, needs_ewsr(flash.type));
  if (written == kOk) return kOk;
  return Result(written).prefixed("writing the status register");
}

Status protect_flash(XuLink& link, FlashType flash_type) {
  if (!handles_type(flash_type) || !camera::facts_of(link.family()).can_protect) return kUnsupported;
  return write_status(link, kStatusProtected, needs_ewsr(flash_type));
}

}  // namespace burnbox::flash
