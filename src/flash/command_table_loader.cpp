#include "flash/command_table_loader.h"

#include "base/protocol.h"
#include "base/text.h"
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

Status load_command_table(XuLink& link, FlashType flash_type) {
  return send_command_table(link, builtin_command_table(command_class(flash_type)));
}

Result set_flash_type(const FlashContext& flash) {
  const uint8_t code_class = command_class(flash.type);
  if (code_class != kCustomCommandClass) {
    const Status sent = load_command_table(flash.link, flash.type);
    if (sent == kOk) return kOk;
    return Result(sent).prefixed(format("sending the command table of class %u", code_class));
  }
  FlashId id = cached_or_fresh_id(flash.link, flash.state);
  const CustomDefinition* definition = find_custom_definition(id, definitions_for(flash.state, flash.definitions));
  if (definition == nullptr) {
    return Result(kFail, format("no custom definition has the flash ID %02X %02X %02X", id[0], id[1], id[2]));
  }
  if (!definition->has_usable_id()) return kOk;
  const Status sent = send_command_table(flash.link, custom_command_table(*definition));
  if (sent == kOk) return kOk;
  return Result(sent).prefixed("sending the command table of custom definition \"" + definition->name + "\"");
}

}  // namespace burnbox::flash
