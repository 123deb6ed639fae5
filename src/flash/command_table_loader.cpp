#include "flash/command_table_loader.h"

#include "base/protocol.h"
#include "flash/engine_state.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

// Every send is checked: a slot selection that did not arrive puts the next
// opcode into the wrong slot, and a loader streaming with such a table
// programs nothing while its checksum of the received data still matches.
Status send_command_table(XuLink& link, const CommandTable& table) {
  Status first_failure = kOk;
  auto keep = [&first_failure](Status s) {
    if (first_failure == kOk && s != kOk) first_failure = s;
  };
  for (uint8_t slot = 1; slot <= kOpcodeSlots; ++slot) {
    keep(link.put_property(protocol::XU_FLASH_SLOT, 1, &slot));
    keep(link.put_property(protocol::XU_FLASH_SLOT_VALUE, 1, &table[slot - 1]));
  }
  keep(link.put_property(protocol::XU_FLASH_LAST_PARAMETER, 1, &table[PROGRAM_MODE]));
  uint32_t block_size = 0;
  keep(link.get_property_size(protocol::XU_FLASH_BLOCK, block_size));
  return first_failure;
}

Status load_command_table(XuLink& link, uint8_t flash_type) {
  return send_command_table(link, builtin_command_table(command_class(flash_type)));
}

Status set_flash_type(XuLink& link, EngineState& state, uint8_t flash_type, const DefinitionList* list) {
  if (command_class(flash_type) != kCustomCommandClass) return load_command_table(link, flash_type);
  FlashId id = cached_or_fresh_id(link, state);
  const CustomDefinition* definition = find_custom_definition(id, definitions_for(state, list));
  if (definition == nullptr) return kFail;
  if (!definition->has_usable_id()) return kOk;
  return send_command_table(link, custom_command_table(*definition));
}

}  // namespace burnbox::flash
