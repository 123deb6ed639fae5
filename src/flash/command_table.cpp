#include "flash/command_table.h"

#include "flash/custom_definition.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

//                                 READ  FAST  RDSR  WREN  WRDI  SECT  BLCK  CHIP  PP    AAI   EWSR  WRSR  mode
constexpr CommandTable kClass0 = {0x03, 0x0B, 0x05, 0x06, 0x04, 0x20, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x00};
constexpr CommandTable kClass1 = {0x03, 0xFF, 0x05, 0x06, 0x04, 0x20, 0x52, 0xFF, 0x02, 0xAF, 0x50, 0x01, 0x01};
constexpr CommandTable kClass2 = {0x03, 0x0B, 0x05, 0x06, 0x04, 0xD7, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x00};
// Classes 3, 4 and 5 carry the class 0 bytes in tables of their own.
constexpr CommandTable kClass3 = kClass0;
constexpr CommandTable kClass4 = kClass0;
constexpr CommandTable kClass5 = kClass0;
constexpr CommandTable kClass6 = {0x03, 0x0B, 0x05, 0x06, 0x04, 0x20, 0xD8, 0xFF, 0x02, 0xFF, 0xFF, 0x01, 0x02};

constexpr const CommandTable* kBuiltinTables[] = {&kClass0, &kClass1, &kClass2, &kClass3, &kClass4, &kClass5, &kClass6};

}  // namespace

// The flash type table holds each built-in type's class; a type it does not
// list (the unknown type, the parallel parts, a bare index) takes class 0.
uint8_t command_class(FlashType flash_type) {
  if (flash_type == kFlashTypeCustom) return kCustomCommandClass;
  const FlashTypeRow* row = find_flash_type_row(flash_type);
  return row != nullptr ? row->command_class : 0;
}

const CommandTable& builtin_command_table(uint8_t command_class) {
  if (command_class >= std::size(kBuiltinTables)) return kClass0;
  return *kBuiltinTables[command_class];
}

CommandTable custom_command_table(const CustomDefinition& definition) {
  CommandTable table{};
  table[READ] = 0x03;
  for (size_t slot = FAST_READ; slot < kCommandTableSize; ++slot) table[slot] = definition.commands[slot];
  return table;
}

}  // namespace burnbox::flash
