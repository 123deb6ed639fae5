#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The flash parts a simulated camera can carry: every entry of the product's
// flash type table, answering the identification opcodes exactly as the table
// lists them, the two parallel parts, and serial parts with any other ID.
namespace burnbox::sim {

using FlashId = std::array<uint8_t, 3>;

enum class FlashBus { kSerial, kParallel16, kParallel8 };

struct FlashPart {
  uint8_t type = 0;  // the product's flash type number; 0 for a part the table does not know
  const char* name = "";
  uint32_t size = 0;
  uint8_t command_class = 0;
  // Answers to 0x9F (JEDEC ID), 0x90 (after three address bytes) and 0xAB
  // (after three dummy bytes); a part answers 0xFF to an opcode it lacks.
  std::optional<FlashId> id_9f;
  std::optional<FlashId> id_90;
  std::optional<FlashId> id_ab;
  FlashBus bus = FlashBus::kSerial;
};

// What a part's command class means for the chip itself: which erase opcodes
// it obeys and how it programs.
struct CommandSet {
  uint8_t sector_erase;  // erases 4 KiB
  uint8_t block_erase;
  uint32_t block_erase_size;
  uint16_t page_size;     // page program wraps inside a page of this size; 1 = byte program only
  bool aai_word_program;  // 0xAF programs a word and advances the address
  bool ewsr;              // 0x50 enables the next status register write
};

std::span<const FlashPart> flash_parts();
std::optional<FlashPart> flash_part_by_type(int type);
// A table part whose 0x9F answer is `id`; otherwise a part of class
// `command_class` and `size` that answers 0x9F with `id` and nothing else.
FlashPart flash_part_by_id(const FlashId& id, uint32_t size, uint8_t command_class);

const CommandSet& command_set(uint8_t command_class);
bool is_known_command_class(int command_class);

// "C22011" for an ID; the answer the part gives first among 0x9F, 0x90, 0xAB.
std::string flash_id_text(const FlashId& id);
std::string describe_flash_id(const FlashPart& part);

}  // namespace burnbox::sim
