#include "flash/command_table.h"

#include "definitions/custom_definition.h"

namespace burnbox::flash {
namespace {

struct ClassRange {
  uint8_t first_type;
  uint8_t last_type;
  uint8_t command_class;
};

constexpr ClassRange kClassRanges[] = {
    {.first_type = 166, .last_type = 169, .command_class = 6},
    {.first_type = 170, .last_type = 170, .command_class = 1},
    {.first_type = 171, .last_type = 173, .command_class = 2},
    {.first_type = 174, .last_type = 174, .command_class = 5},
    {.first_type = 175, .last_type = 178, .command_class = 3},
    {.first_type = 179, .last_type = 179, .command_class = 4},
    {.first_type = 180, .last_type = 180, .command_class = kCustomCommandClass},
};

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

uint8_t command_class(uint8_t flash_type) {
  for (const ClassRange& range : kClassRanges) {
    if (flash_type >= range.first_type && flash_type <= range.last_type) return range.command_class;
  }
  return 0;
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
