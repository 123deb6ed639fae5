#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "flash/flash_type.h"

namespace burnbox::flash {
struct CustomDefinition;
}  // namespace burnbox::flash

namespace burnbox::flash {

// The flash command table that the camera firmware's flash service uses:
// twelve SPI opcodes sent to slots 1 to 12, then the program mode.
enum CommandSlot : uint8_t {
  READ = 0,
  FAST_READ,
  RDSR,
  WREN,
  WRDI,
  SECTOR_ERASE,
  BLOCK_ERASE,
  CHIP_ERASE,
  PAGE_PROGRAM,
  AAI_PROGRAM,
  EWSR,
  WRSR,
  PROGRAM_MODE,
};

constexpr size_t kCommandTableSize = 13;
constexpr size_t kOpcodeSlots = 12;
using CommandTable = std::array<uint8_t, kCommandTableSize>;

// 0xFF marks an unused command.
constexpr uint8_t kUnusedCommand = 0xFF;

// Program modes (the last entry).
constexpr uint8_t kProgramModePage = 0;
constexpr uint8_t kProgramModeWord = 1;    // AAI word programming
constexpr uint8_t kProgramModePage32 = 2;  // 32-byte pages

// The class that selects a flash type's command table; class 10 is a custom
// definition.
constexpr uint8_t kCustomCommandClass = 10;
uint8_t command_class(FlashType flash_type);

// The built-in table of a class; class 10 and unknown classes give class 0.
const CommandTable& builtin_command_table(uint8_t command_class);

// The table of a custom definition: READ is always 0x03 (the definition's
// READ value is not sent), FAST_READ to WRSR are the definition's, the mode
// is its PP32 value.
CommandTable custom_command_table(const CustomDefinition& definition);

}  // namespace burnbox::flash
