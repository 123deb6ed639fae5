#pragma once

#include <filesystem>

#include "definitions/custom_definition.h"
#include "definitions/definition_cipher.h"

namespace burnbox::definitions {

// The folder of the custom flash definitions: "extension" in the program
// folder.
std::filesystem::path extension_folder(const std::filesystem::path& program_folder);

// Reads every encrypted definition of the extension folder: regular files
// whose name does not begin with "." and whose extension contains "dat", in
// name order. Each is decrypted in memory and parsed; a file that cannot be
// read is skipped. A missing folder gives an empty list.
DefinitionList load_custom_definitions(const std::filesystem::path& program_folder, const DefinitionKey& key);

}  // namespace burnbox::definitions
