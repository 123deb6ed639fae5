/*
 * Identifies the flash by trying three ID opcodes against the type table, then the custom
 * definitions. Detection stores its last answer in the state, where the size and name lookups find
 * it later.
 */
#include "flash/flash_detection.h"

#include "flash/engine_state.h"
#include "flash/flash_id.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

// A failed read leaves the answer all zero, which no row lists.
FlashId answer_to(XuLink& link, uint8_t opcode) {
  FlashId answer{};
  read_flash_id(link, opcode, answer);
  return answer;
}

}  // namespace

uint8_t detect_flash_type(XuLink& link, EngineState& state, const DefinitionList* list) {
  uint8_t type = kFlashTypeUnknown;
  FlashId last{};
  for (uint8_t opcode : {kOpcodeManufacturerId, kOpcodeDeviceId, kOpcodeJedecId}) {
    last = answer_to(link, opcode);
    if (std::optional<uint8_t> found = flash_type_for_answer(opcode, last)) {
      type = *found;
      break;
    }
  }
  // This is the answer that matched, or the JEDEC answer when none did. It is stored before the
  // type is final, so later lookups can use it even for an unknown part.
  state.cached_id = last;
  if (type == kFlashTypeUnknown && find_custom_definition(last, definitions_for(state, list)) != nullptr) {
    type = kFlashTypeCustom;
  }
  // Comes last because it overrides the result so far: the unknown ID counts as custom even
  // without a matching definition.
  if (last == kUnknownFlashId) type = kFlashTypeCustom;
  return type;
}

uint32_t flash_size_for_type(XuLink& link, EngineState& state, uint8_t flash_type, const DefinitionList* list) {
  // A listed type returns here without touching the camera; for other types the ID lookup may send
  // a read.
  if (const FlashTypeRow* row = find_flash_type_row(flash_type)) return row->size;
  FlashId id = cached_or_fresh_id(link, state);
  const CustomDefinition* definition = find_custom_definition(id, definitions_for(state, list));
  return definition != nullptr ? definition->flash_size : kDefaultFlashSize;
}

std::optional<std::string> custom_flash_name(EngineState& state, const DefinitionList* list) {
  // Takes no link and reads only the cached ID, so a detection has to run first for the name to
  // match the camera.
  const CustomDefinition* definition = find_custom_definition(state.cached_id, definitions_for(state, list));
  if (definition == nullptr || !definition->has_usable_id()) return std::nullopt;
  return definition->name;
}

}  // namespace burnbox::flash
