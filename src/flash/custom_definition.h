#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/command_table.h"
#include "flash/flash_id.h"

namespace burnbox::flash {

// A flash that the built-in table does not know, described by a definition
// file: its ID, its command table, its size and how many status register
// bytes clearing the protection writes.
struct CustomDefinition {
  std::string name = "xUnknown Flashx";
  FlashId id = kUnknownFlashId;
  CommandTable commands{};  // READ to WRSR, then PP32
  uint32_t flash_size = 0x20000;
  int register_status_count = 1;
  std::filesystem::path source;  // the file it was read from, for messages

  // A definition that carries the unknown ID describes no flash.
  bool has_usable_id() const { return id != kUnknownFlashId; }
};

using DefinitionList = std::vector<CustomDefinition>;

// The first definition of `list` whose ID equals `id`; nullptr when none
// matches.
const CustomDefinition* find_custom_definition(const FlashId& id, const DefinitionList& list);

}  // namespace burnbox::flash
