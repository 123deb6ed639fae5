/*
 * Describes the flash parts a simulated camera can carry and how each command class behaves. A
 * caller picks a row of the constant table by type number or by its 0x9F answer, or gets a custom
 * part when the ID is not listed; the part's command class then leads to one of four opcode sets.
 * The lookups by type and ID return copies, while the table span and the command sets refer to
 * constants that live for the whole run.
 */
#include "sim/flash_part.h"

#include <cstdio>

namespace burnbox::sim {
namespace {

constexpr uint32_t KiB = 1024;
// The largest row has 16 MiB, whose last address is 0xFFFFFF, the highest that the three address
// bytes of a serial command can express. A bigger part would need another way of addressing.
constexpr uint32_t MiB = 1024 * KiB;

// Gives a row's optional answer a value of the exact type. A row that does not name an answer
// leaves that optional empty, which the lookups below rely on to tell a missing answer from one
// made of real bytes.
constexpr FlashId id(uint8_t a, uint8_t b, uint8_t c) { return FlashId{a, b, c}; }

// Rows leave out the answers a part does not give.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Rows of the product's flash type table; "ID answers that select it" become
// the part's answers. A type listed with two 0x90 answers answers the first.
const FlashPart kParts[] = {
    {.type = 121, .name = "MX 25L512", .size = 64 * KiB, .id_90 = id(0xC2, 0x05, 0xC2)},
    {.type = 122,
     .name = "GD25Q(D)40/20/10/512",
     .size = 64 * KiB,
     .id_9f = id(0xC8, 0x40, 0x10),
     .id_90 = id(0xC8, 0x05, 0xC8)},
    {.type = 123, .name = "FM 25F005", .size = 64 * KiB, .id_9f = id(0xA1, 0x31, 0x10), .id_90 = id(0xA1, 0x05, 0xA1)},
    {.type = 124, .name = "FM 25F01", .size = 128 * KiB, .id_9f = id(0xA1, 0x31, 0x11)},
    {.type = 125, .name = "MD25D512", .size = 64 * KiB, .id_90 = id(0x51, 0x05, 0x51)},
    {.type = 126, .name = "MD25D10", .size = 128 * KiB, .id_9f = id(0x51, 0x40, 0x11), .id_90 = id(0x51, 0x10, 0x51)},
    {.type = 127,
     .name = "MX25L1006E/F",
     .size = 128 * KiB,
     .id_9f = id(0xC2, 0x20, 0x11),
     .id_90 = id(0xC2, 0x10, 0xC2)},
    {.type = 128, .name = "GT25F512", .size = 64 * KiB, .id_9f = id(0xC4, 0xD9, 0x20), .id_90 = id(0x9D, 0x05, 0xC4)},
    {.type = 129, .name = "", .size = 64 * KiB},
    {.type = 130,
     .name = "W25X05CL/W25E05MV",
     .size = 64 * KiB,
     .id_9f = id(0xEF, 0x30, 0x10),
     .id_90 = id(0xEF, 0x05, 0xEF)},
    {.type = 131, .name = "MK25D40", .size = 512 * KiB, .id_9f = id(0xC2, 0x23, 0x12), .id_90 = id(0xC2, 0x12, 0xC2)},
    {.type = 132, .name = "ZB25D16", .size = 256 * KiB, .id_90 = id(0x5E, 0x14, 0x5E)},
    {.type = 133, .name = "MK25D16", .size = 256 * KiB, .id_9f = id(0xC2, 0x20, 0x15), .id_90 = id(0xBA, 0x14, 0xBA)},
    {.type = 134,
     .name = "GD25Q(D)40/20/10/512",
     .size = 128 * KiB,
     .id_9f = id(0xC8, 0x40, 0x11),
     .id_90 = id(0xC8, 0x10, 0xC8)},
    {.type = 135, .name = "*BY25Q512", .size = 64 * KiB, .id_90 = id(0xE0, 0x05, 0xE0)},
    {.type = 136, .name = "", .size = 128 * KiB},
    {.type = 137, .name = "W25X10CL", .size = 128 * KiB, .id_9f = id(0xEF, 0x30, 0x11), .id_90 = id(0xEF, 0x10, 0xEF)},
    {.type = 138, .name = "* MK25D80", .size = 1 * MiB, .id_9f = id(0xBA, 0x20, 0x13)},
    {.type = 139, .name = "SF_GD25Q40C/MK25D40BT", .size = 512 * KiB, .id_9f = id(0xC8, 0x40, 0x13)},
    {.type = 140, .name = "T25S80XZ", .size = 1 * MiB, .id_9f = id(0xC2, 0x20, 0x14)},
    {.type = 141, .name = "P25Q40H", .size = 512 * KiB, .id_9f = id(0x85, 0x60, 0x13)},
    {.type = 142, .name = "T25S80PW", .size = 1 * MiB, .id_9f = id(0xEF, 0x40, 0x14)},
    {.type = 143, .name = "P25Q05H", .size = 64 * KiB, .id_9f = id(0x85, 0x60, 0x10)},
    {.type = 144, .name = "P25Q10H", .size = 128 * KiB, .id_9f = id(0x85, 0x60, 0x11)},
    {.type = 145, .name = "MX25L4006E", .size = 512 * KiB, .id_9f = id(0xC2, 0x20, 0x13)},
    {.type = 146, .name = "", .size = 1 * MiB, .id_9f = id(0x7F, 0x9D, 0x54)},
    {.type = 147, .name = "", .size = 1 * MiB, .id_9f = id(0x7F, 0x9D, 0x44)},
    {.type = 148, .name = "", .size = 16 * MiB, .id_9f = id(0xC8, 0x60, 0x18)},
    {.type = 149, .name = "", .size = 1 * MiB, .id_9f = id(0xC8, 0x60, 0x14)},
    {.type = 150, .name = "", .size = 1 * MiB, .id_9f = id(0xEF, 0x50, 0x14)},
    {.type = 151, .name = "", .size = 2 * MiB, .id_9f = id(0xC8, 0x40, 0x15)},
    {.type = 152, .name = "GD25Q(D)40/20/10/512", .size = 256 * KiB, .id_9f = id(0xC8, 0x40, 0x12)},
    {.type = 153, .name = "* LE25U20AMB", .size = 128 * KiB, .id_9f = id(0x00, 0x62, 0x06)},
    {.type = 154, .name = "BG25Q40A", .size = 512 * KiB, .id_9f = id(0xE0, 0x40, 0x13)},
    {.type = 155, .name = "SF_GD25Q40C/MK25D40BT", .size = 512 * KiB},
    {.type = 156, .name = "BH25D40A", .size = 512 * KiB, .id_9f = id(0x68, 0x40, 0x13)},
    {.type = 157, .name = "GD25D20C", .size = 256 * KiB},
    {.type = 158, .name = "MX25L2006E/MX25V2033F", .size = 256 * KiB, .id_9f = id(0xC2, 0x20, 0x12)},
    {.type = 159, .name = "MX25L2006E/MX25V2033F", .size = 256 * KiB},
    {.type = 160, .name = "P25Q21H", .size = 256 * KiB, .id_9f = id(0x85, 0x40, 0x12)},
    {.type = 161, .name = "FM25W04", .size = 512 * KiB, .id_9f = id(0xA1, 0x28, 0x13)},
    {.type = 162, .name = "FM25Q04", .size = 512 * KiB, .id_9f = id(0xA1, 0x40, 0x13)},
    {.type = 163, .name = "FM25W02", .size = 256 * KiB, .id_9f = id(0xA1, 0x28, 0x12)},
    {.type = 164,
     .name = "W25X40CLSNIG",
     .size = 512 * KiB,
     .id_9f = id(0xEF, 0x30, 0x13),
     .id_90 = id(0xEF, 0x12, 0xEF)},
    {.type = 165,
     .name = "W25X20CLSNIG",
     .size = 256 * KiB,
     .id_9f = id(0xEF, 0x30, 0x12),
     .id_90 = id(0xEF, 0x11, 0xEF)},
    {.type = 166, .name = "MX 25L5121E", .size = 64 * KiB, .command_class = 6, .id_9f = id(0xC2, 0x20, 0x10)},
    {.type = 167, .name = "MX 25L1021E", .size = 128 * KiB, .command_class = 6, .id_9f = id(0xC2, 0x22, 0x11)},
    {.type = 168, .name = "KH 25L5121E", .size = 64 * KiB, .command_class = 6, .id_9f = id(0xC2, 0x22, 0x10)},
    {.type = 169, .name = "KH25L1021E", .size = 128 * KiB, .command_class = 6},
    {.type = 170, .name = "SST 25VF512", .size = 64 * KiB, .command_class = 1, .id_90 = id(0xBF, 0x48, 0xBF)},
    {.type = 171,
     .name = "PM25LD512/PM25LQ512",
     .size = 64 * KiB,
     .command_class = 2,
     .id_9f = id(0x7F, 0x9D, 0x20),
     .id_90 = id(0x9D, 0x05, 0x7F)},
    {.type = 172,
     .name = "",
     .size = 32 * KiB,
     .command_class = 2,
     .id_9f = id(0x7F, 0x9D, 0x2F),
     .id_90 = id(0x9D, 0x02, 0x7F)},
    {.type = 173, .name = "PM25LV512D", .size = 64 * KiB, .command_class = 2, .id_ab = id(0x9D, 0x7B, 0x7F)},
    {.type = 174, .name = "ATM AT25F512B", .size = 64 * KiB, .command_class = 5, .id_9f = id(0x1F, 0x65, 0x00)},
    {.type = 175,
     .name = "EON EN25F05",
     .size = 64 * KiB,
     .command_class = 3,
     .id_9f = id(0x1C, 0x31, 0x10),
     .id_90 = id(0x1C, 0x05, 0x1C)},
    {.type = 176, .name = "EN25F40", .size = 512 * KiB, .command_class = 3, .id_9f = id(0x1C, 0x31, 0x13)},
    {.type = 177, .name = "EN25F10A", .size = 128 * KiB, .command_class = 3, .id_9f = id(0x1C, 0x31, 0x11)},
    {.type = 178, .name = "EN25F20A", .size = 256 * KiB, .command_class = 3, .id_9f = id(0x1C, 0x31, 0x12)},
    {.type = 179, .name = "AMIC A25LS512", .size = 64 * KiB, .command_class = 4, .id_90 = id(0x42, 0x05, 0xC2)},
    // Parallel NOR parts of the multi-chip modules: not on the SPI bus at all.
    {.type = 254, .name = "parallel flash, 16-bit", .size = 128 * KiB, .bus = FlashBus::kParallel16},
    {.type = 255, .name = "parallel flash, 8-bit", .size = 128 * KiB, .bus = FlashBus::kParallel8},
};

#pragma GCC diagnostic pop

// Opcodes as the parts of each class obey them. Classes 3 to 5 carry the
// bytes of class 0 (page program, 0x20 sector erase); class 2 parts know only
// 0xD7 as their 4 KiB erase; class 6 parts have 32-byte pages; the class 1
// part programs single bytes with 0x02 and words with 0xAF.
constexpr CommandSet kStandard{.sector_erase = 0x20,
                               .block_erase = 0xD8,
                               .block_erase_size = 64 * KiB,
                               .page_size = 256,
                               .aai_word_program = false,
                               .ewsr = false};
// Type 170 is the only row of this class. Its block erase has both another opcode and another size
// than the other sets: 0x52 clears 32 KiB, so the 64 KiB part takes two block erases where 0xD8
// would need one. The page size of 1 means a program command cannot carry a run of bytes; longer
// data goes through the word form.
constexpr CommandSet kAai{.sector_erase = 0x20,
                          .block_erase = 0x52,
                          .block_erase_size = 32 * KiB,
                          .page_size = 1,
                          .aai_word_program = true,
                          .ewsr = true};
// Differs from the standard set only in the sector erase opcode. The firmware's power-on command
// table holds 0x20 and no 0xD7, so the host has to store 0xD7 in the table before it erases
// sectors on types 171 to 173.
constexpr CommandSet kD7Erase{.sector_erase = 0xD7,
                              .block_erase = 0xD8,
                              .block_erase_size = 64 * KiB,
                              .page_size = 256,
                              .aai_word_program = false,
                              .ewsr = false};
// The page size here does more than describe the chip: FlashService::program compares it with 32
// to choose the interleaved block form on controllers whose profile asks for it. Changing the
// figure would also change how host data is laid out.
constexpr CommandSet kPage32{.sector_erase = 0x20,
                             .block_erase = 0xD8,
                             .block_erase_size = 64 * KiB,
                             .page_size = 32,
                             .aai_word_program = false,
                             .ewsr = false};

}  // namespace

// Covers the parallel parts too, so a caller that wants only SPI parts has to check the bus field.
std::span<const FlashPart> flash_parts() { return kParts; }

// The comparison is made in int, so 377 finds nothing instead of being narrowed to 121. Type 0,
// which custom parts carry, has no row and gives an empty result as well.
std::optional<FlashPart> flash_part_by_type(int type) {
  for (const FlashPart& part : kParts) {
    if (part.type == type) return part;
  }
  return std::nullopt;
}

// When a row matches, its own size and command class win and the two arguments are ignored: C22011
// always yields type 127 with 128 KiB, whatever size was passed. Only the 0x9F answer is compared,
// so type 121, which answers 0x90 alone, cannot be found here.
FlashPart flash_part_by_id(const FlashId& wanted, uint32_t size, uint8_t command_class) {
  for (const FlashPart& part : kParts) {
    // The optional is tested first because reading an empty one is undefined; many rows have no
    // 0x9F answer.
    if (part.id_9f && *part.id_9f == wanted) return part;
  }
  // The fields not set below keep their defaults: type 0, the serial bus, and no answer to 0x90 or
  // 0xAB.
  FlashPart custom;
  custom.name = "custom";
  custom.size = size;
  custom.command_class = command_class;
  custom.id_9f = wanted;
  return custom;
}

// Takes an int so that a value can be checked before it is narrowed to the byte that command_set
// expects; as a byte, 262 would pass for class 6.
bool is_known_command_class(int command_class) { return (command_class >= 0 && command_class <= 6); }

const CommandSet& command_set(uint8_t command_class) {
  switch (command_class) {
    case 1:
      return kAai;
    case 2:
      return kD7Erase;
    case 6:
      return kPage32;
    // Classes 0, 3, 4 and 5 share this set. A number above 6 lands here too without any error, so
    // rejecting it is left to is_known_command_class.
    default:
      return kStandard;
  }
}

std::string flash_id_text(const FlashId& id) {
  char text[8];
  // Zero padding keeps the text at six digits, which with the terminator takes seven of the eight
  // bytes. Without it 00 62 06 would come out as 0626 and could no longer be split back into
  // bytes.
  std::snprintf(text, sizeof text, "%02X%02X%02X", id[0], id[1], id[2]);
  return text;
}

std::string describe_flash_id(const FlashPart& part) {
  // Tested before the answers, since the parallel rows have none and would otherwise be described
  // as "none". Among serial parts the first answer present decides: type 127 has two and gives
  // "9F=C22011", type 173 gives "AB=9D7B7F", and type 129 gives "none".
  if (part.bus != FlashBus::kSerial) return "parallel";
  if (part.id_9f) return "9F=" + flash_id_text(*part.id_9f);
  if (part.id_90) return "90=" + flash_id_text(*part.id_90);
  if (part.id_ab) return "AB=" + flash_id_text(*part.id_ab);
  return "none";
}

}  // namespace burnbox::sim
