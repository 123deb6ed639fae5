#pragma once

#include <filesystem>

#include "definitions/custom_definition.h"
#include "definitions/definition_cipher.h"
#include "flash/engine_state.h"

namespace burnbox::definitions {

// The folder of the custom flash definitions: "extension" in the program
// folder.
std::filesystem::path extension_folder(const std::filesystem::path& program_folder);

// Reads every encrypted definition of the extension folder: regular files
// whose name does not begin with "." and whose extension contains "dat", in
// name order. Each is decrypted in memory and parsed; a file that cannot be
// read is skipped. A missing folder gives an empty list.
flash::DefinitionList load_custom_definitions(const std::filesystem::path& program_folder, const DefinitionKey& key);

// A camera's own definitions as the flash layer reads them the first time it
// needs them: those of the program folder at that time, read with `key`.
flash::DefinitionLoader station_definitions(const DefinitionKey& key = kBuiltinDefinitionKey);

}  // namespace burnbox::definitions
