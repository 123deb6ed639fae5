#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "flash/command_table.h"
#include "flash/custom_definition.h"

namespace burnbox::definitions {

// Sections and keys of a custom flash definition file.
inline constexpr const char* kSectionExtensionType = "EXTENSION_TYPE";
inline constexpr const char* kSectionFlashId = "FLASH_ID";
inline constexpr const char* kSectionFlashCommand = "FLASH_COMMAND";
inline constexpr const char* kSectionOthers = "OTHERS";
inline constexpr const char* kKeyName = "NAME";
inline constexpr const char* kKeyCustomFlash = "CUSTOM_FLASH";
inline constexpr const char* kKeyManufacturerId = "MANU_ID";
inline constexpr const char* kKeyInstruction = "INSTRUCTION";
inline constexpr const char* kKeyDeviceId = "DEVICE_ID";
inline constexpr const char* kKeyRegisterStatusCount = "REGISTER_STATUS_COUNT";
inline constexpr const char* kKeyFlashSize = "FLASH_SIZE";

// FLASH_COMMAND keys in command table order, PP32 (the program mode) last.
inline constexpr const char* kCommandKeys[flash::kCommandTableSize] = {
    "READ",       "FAST_READ",    "RDSR",        "WREN", "WRDI", "SECTOR_ERASE", "BLOCK_ERASE",
    "CHIP_ERASE", "PAGE_PROGRAM", "AAI_PROGRAM", "EWSR", "WRSR", "PP32"};

// Reads a definition's text (decrypted or plain) with the profile rules of
// the settings files, after definition_text() has kept its readable lines. Keys missing take their defaults; a file
// whose CUSTOM_FLASH is not 1 is read for its name only and keeps the unknown ID; malformed hexadecimal values keep the
// low byte (the low 32 bits for FLASH_SIZE) of what the definition rule of parse_hex gives.
flash::CustomDefinition parse_custom_definition(std::string_view text);

}  // namespace burnbox::definitions
