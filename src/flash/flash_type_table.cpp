#include "flash/flash_type_table.h"

#include <algorithm>

namespace burnbox::flash {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;

// These helpers tie the three bytes to the opcode that was asked, which is part of the match:
// 0x9D, 0x05, 0x7F selects type 171 as an answer to 0x90 but nothing as an answer to 0x9F.
constexpr IdAnswer by90(uint8_t a, uint8_t b, uint8_t c) { return {kOpcodeManufacturerId, {a, b, c}}; }
constexpr IdAnswer byAB(uint8_t a, uint8_t b, uint8_t c) { return {kOpcodeDeviceId, {a, b, c}}; }
constexpr IdAnswer by9F(uint8_t a, uint8_t b, uint8_t c) { return {kOpcodeJedecId, {a, b, c}}; }

// In the 0x90 answers the third byte repeats the manufacturer, except for
// types 128, 171, 172 and 179.
constexpr IdAnswer k121[] = {by90(0xC2, 0x05, 0xC2)};
// Either answer is enough to select the type, so a flash is found whether it is asked with 0x90 or
// 0x9F.
constexpr IdAnswer k122[] = {by90(0xC8, 0x05, 0xC8), by9F(0xC8, 0x40, 0x10)};
constexpr IdAnswer k123[] = {by90(0xA1, 0x05, 0xA1), by9F(0xA1, 0x31, 0x10)};
constexpr IdAnswer k124[] = {by9F(0xA1, 0x31, 0x11)};
constexpr IdAnswer k125[] = {by90(0x51, 0x05, 0x51)};
constexpr IdAnswer k126[] = {by90(0x51, 0x10, 0x51), by9F(0x51, 0x40, 0x11)};
constexpr IdAnswer k127[] = {by90(0xC2, 0x10, 0xC2), by9F(0xC2, 0x20, 0x11)};
// Shares 0x9D, 0x05 with the 0x90 answer of type 171; the third byte, 0xC4 against 0x7F, tells
// them apart.
constexpr IdAnswer k128[] = {by90(0x9D, 0x05, 0xC4), by9F(0xC4, 0xD9, 0x20)};
constexpr IdAnswer k130[] = {by90(0xEF, 0x05, 0xEF), by9F(0xEF, 0x30, 0x10)};
constexpr IdAnswer k131[] = {by90(0xC2, 0x12, 0xC2), by9F(0xC2, 0x23, 0x12)};
constexpr IdAnswer k132[] = {by90(0x5E, 0x14, 0x5E)};
// A row may list several answers to the same opcode: here two different first bytes lead to one
// type.
constexpr IdAnswer k133[] = {by90(0xBA, 0x14, 0xBA), by90(0xC2, 0x14, 0xC2), by9F(0xC2, 0x20, 0x15)};
constexpr IdAnswer k134[] = {by90(0xC8, 0x10, 0xC8), by9F(0xC8, 0x40, 0x11)};
constexpr IdAnswer k135[] = {by90(0xE0, 0x05, 0xE0)};
constexpr IdAnswer k137[] = {by90(0xEF, 0x10, 0xEF), by9F(0xEF, 0x30, 0x11)};
// The last byte is 0x13 as for type 139, yet this type's row says 1 MiB and that of 139 says 512
// KiB. Take sizes from the size column, not from the ID.
constexpr IdAnswer k138[] = {by9F(0xBA, 0x20, 0x13)};
constexpr IdAnswer k139[] = {by9F(0xC8, 0x40, 0x13)};
constexpr IdAnswer k140[] = {by9F(0xC2, 0x20, 0x14)};
constexpr IdAnswer k141[] = {by9F(0x85, 0x60, 0x13)};
constexpr IdAnswer k142[] = {by9F(0xEF, 0x40, 0x14)};
constexpr IdAnswer k143[] = {by9F(0x85, 0x60, 0x10)};
constexpr IdAnswer k144[] = {by9F(0x85, 0x60, 0x11)};
constexpr IdAnswer k145[] = {by9F(0xC2, 0x20, 0x13)};
constexpr IdAnswer k146[] = {by9F(0x7F, 0x9D, 0x54)};
constexpr IdAnswer k147[] = {by9F(0x7F, 0x9D, 0x44)};
constexpr IdAnswer k148[] = {by9F(0xC8, 0x60, 0x18)};
constexpr IdAnswer k149[] = {by9F(0xC8, 0x60, 0x14)};
constexpr IdAnswer k150[] = {by9F(0xEF, 0x50, 0x14)};
constexpr IdAnswer k151[] = {by9F(0xC8, 0x40, 0x15)};
constexpr IdAnswer k152[] = {by9F(0xC8, 0x40, 0x12)};
// The leading 0x00 does not make this a blank ID: is_blank_id wants all three bytes to be 0x00 or
// all three 0xFF.
constexpr IdAnswer k153[] = {by9F(0x00, 0x62, 0x06)};
constexpr IdAnswer k154[] = {by9F(0xE0, 0x40, 0x13)};
constexpr IdAnswer k156[] = {by9F(0x68, 0x40, 0x13)};
constexpr IdAnswer k158[] = {by9F(0xC2, 0x20, 0x12)};
constexpr IdAnswer k160[] = {by9F(0x85, 0x40, 0x12)};
constexpr IdAnswer k161[] = {by9F(0xA1, 0x28, 0x13)};
constexpr IdAnswer k162[] = {by9F(0xA1, 0x40, 0x13)};
constexpr IdAnswer k163[] = {by9F(0xA1, 0x28, 0x12)};
constexpr IdAnswer k164[] = {by90(0xEF, 0x12, 0xEF), by9F(0xEF, 0x30, 0x13)};
constexpr IdAnswer k165[] = {by90(0xEF, 0x11, 0xEF), by9F(0xEF, 0x30, 0x12)};
constexpr IdAnswer k166[] = {by9F(0xC2, 0x20, 0x10)};
constexpr IdAnswer k167[] = {by9F(0xC2, 0x22, 0x11)};
// The middle byte matters as well: 0x22 here, 0x20 for type 166, both with 0xC2 and 0x10 around
// it.
constexpr IdAnswer k168[] = {by9F(0xC2, 0x22, 0x10)};
constexpr IdAnswer k170[] = {by90(0xBF, 0x48, 0xBF)};
constexpr IdAnswer k171[] = {by90(0x9D, 0x05, 0x7F), by9F(0x7F, 0x9D, 0x20)};
constexpr IdAnswer k172[] = {by90(0x9D, 0x02, 0x7F), by9F(0x7F, 0x9D, 0x2F)};
// The one row with an answer to 0xAB. It lists no other, so without that opcode the type is not
// found.
constexpr IdAnswer k173[] = {byAB(0x9D, 0x7B, 0x7F)};
constexpr IdAnswer k174[] = {by9F(0x1F, 0x65, 0x00)};
constexpr IdAnswer k175[] = {by90(0x1C, 0x05, 0x1C), by9F(0x1C, 0x31, 0x10)};
constexpr IdAnswer k176[] = {by9F(0x1C, 0x31, 0x13)};
constexpr IdAnswer k177[] = {by9F(0x1C, 0x31, 0x11)};
constexpr IdAnswer k178[] = {by9F(0x1C, 0x31, 0x12)};
constexpr IdAnswer k179[] = {by90(0x42, 0x05, 0xC2)};

// For types that no ID answer selects: 129, 136, 155, 157, 159 and 169. They keep their rows so
// that the numbering has no gap and their size and command class can still be looked up by type.
constexpr std::span<const IdAnswer> kNone;

constexpr FlashTypeRow kRows[] = {
    {.type = FlashType{121}, .name = "MX 25L512", .size = 64 * KiB, .command_class = 0, .answers = k121},
    {.type = FlashType{122}, .name = "GD25Q(D)40/20/10/512", .size = 64 * KiB, .command_class = 0, .answers = k122},
    {.type = FlashType{123}, .name = "FM 25F005", .size = 64 * KiB, .command_class = 0, .answers = k123},
    {.type = FlashType{124}, .name = "FM 25F01", .size = 128 * KiB, .command_class = 0, .answers = k124},
    {.type = FlashType{125}, .name = "MD25D512", .size = 64 * KiB, .command_class = 0, .answers = k125},
    {.type = FlashType{126}, .name = "MD25D10", .size = 128 * KiB, .command_class = 0, .answers = k126},
    {.type = FlashType{127}, .name = "MX25L1006E/F", .size = 128 * KiB, .command_class = 0, .answers = k127},
    {.type = FlashType{128}, .name = "GT25F512", .size = 64 * KiB, .command_class = 0, .answers = k128},
    {.type = FlashType{129}, .name = nullptr, .size = 64 * KiB, .command_class = 0, .answers = kNone},
    {.type = FlashType{130}, .name = "W25X05CL/W25E05MV", .size = 64 * KiB, .command_class = 0, .answers = k130},
    {.type = FlashType{131}, .name = "MK25D40", .size = 512 * KiB, .command_class = 0, .answers = k131},
    {.type = FlashType{132}, .name = "ZB25D16", .size = 256 * KiB, .command_class = 0, .answers = k132},
    {.type = FlashType{133}, .name = "MK25D16", .size = 256 * KiB, .command_class = 0, .answers = k133},
    {.type = FlashType{134}, .name = "GD25Q(D)40/20/10/512", .size = 128 * KiB, .command_class = 0, .answers = k134},
    {.type = FlashType{135}, .name = "*BY25Q512", .size = 64 * KiB, .command_class = 0, .answers = k135},
    {.type = FlashType{136}, .name = nullptr, .size = 128 * KiB, .command_class = 0, .answers = kNone},
    {.type = FlashType{137}, .name = "W25X10CL", .size = 128 * KiB, .command_class = 0, .answers = k137},
    {.type = FlashType{138}, .name = "* MK25D80", .size = 1 * MiB, .command_class = 0, .answers = k138},
    {.type = FlashType{139}, .name = "SF_GD25Q40C/MK25D40BT", .size = 512 * KiB, .command_class = 0, .answers = k139},
    {.type = FlashType{140}, .name = "T25S80XZ", .size = 1 * MiB, .command_class = 0, .answers = k140},
    {.type = FlashType{141}, .name = "P25Q40H", .size = 512 * KiB, .command_class = 0, .answers = k141},
    {.type = FlashType{142}, .name = "T25S80PW", .size = 1 * MiB, .command_class = 0, .answers = k142},
    {.type = FlashType{143}, .name = "P25Q05H", .size = 64 * KiB, .command_class = 0, .answers = k143},
    {.type = FlashType{144}, .name = "P25Q10H", .size = 128 * KiB, .command_class = 0, .answers = k144},
    {.type = FlashType{145}, .name = "MX25L4006E", .size = 512 * KiB, .command_class = 0, .answers = k145},
    {.type = FlashType{146}, .name = nullptr, .size = 1 * MiB, .command_class = 0, .answers = k146},
    {.type = FlashType{147}, .name = nullptr, .size = 1 * MiB, .command_class = 0, .answers = k147},
    {.type = FlashType{148}, .name = nullptr, .size = 16 * MiB, .command_class = 0, .answers = k148},
    {.type = FlashType{149}, .name = nullptr, .size = 1 * MiB, .command_class = 0, .answers = k149},
    {.type = FlashType{150}, .name = nullptr, .size = 1 * MiB, .command_class = 0, .answers = k150},
    {.type = FlashType{151}, .name = nullptr, .size = 2 * MiB, .command_class = 0, .answers = k151},
    {.type = FlashType{152}, .name = "GD25Q(D)40/20/10/512", .size = 256 * KiB, .command_class = 0, .answers = k152},
    {.type = FlashType{153}, .name = "* LE25U20AMB", .size = 128 * KiB, .command_class = 0, .answers = k153},
    {.type = FlashType{154}, .name = "BG25Q40A", .size = 512 * KiB, .command_class = 0, .answers = k154},
    {.type = FlashType{155}, .name = "SF_GD25Q40C/MK25D40BT", .size = 512 * KiB, .command_class = 0, .answers = kNone},
    {.type = FlashType{156}, .name = "BH25D40A", .size = 512 * KiB, .command_class = 0, .answers = k156},
    {.type = FlashType{157}, .name = "GD25D20C", .size = 256 * KiB, .command_class = 0, .answers = kNone},
    {.type = FlashType{158}, .name = "MX25L2006E/MX25V2033F", .size = 256 * KiB, .command_class = 0, .answers = k158},
    {.type = FlashType{159}, .name = "MX25L2006E/MX25V2033F", .size = 256 * KiB, .command_class = 0, .answers = kNone},
    {.type = FlashType{160}, .name = "P25Q21H", .size = 256 * KiB, .command_class = 0, .answers = k160},
    {.type = FlashType{161}, .name = "FM25W04", .size = 512 * KiB, .command_class = 0, .answers = k161},
    {.type = FlashType{162}, .name = "FM25Q04", .size = 512 * KiB, .command_class = 0, .answers = k162},
    {.type = FlashType{163}, .name = "FM25W02", .size = 256 * KiB, .command_class = 0, .answers = k163},
    {.type = FlashType{164}, .name = "W25X40CLSNIG", .size = 512 * KiB, .command_class = 0, .answers = k164},
    {.type = FlashType{165}, .name = "W25X20CLSNIG", .size = 256 * KiB, .command_class = 0, .answers = k165},
    {.type = FlashType{166}, .name = "MX 25L5121E", .size = 64 * KiB, .command_class = 6, .answers = k166},
    {.type = FlashType{167}, .name = "MX 25L1021E", .size = 128 * KiB, .command_class = 6, .answers = k167},
    {.type = FlashType{168}, .name = "KH 25L5121E", .size = 64 * KiB, .command_class = 6, .answers = k168},
    {.type = FlashType{169}, .name = "KH25L1021E", .size = 128 * KiB, .command_class = 6, .answers = kNone},
    {.type = FlashType{170}, .name = "SST 25VF512", .size = 64 * KiB, .command_class = 1, .answers = k170},
    {.type = FlashType{171}, .name = "PM25LD512/PM25LQ512", .size = 64 * KiB, .command_class = 2, .answers = k171},
    {.type = FlashType{172}, .name = nullptr, .size = 32 * KiB, .command_class = 2, .answers = k172},
    {.type = FlashType{173}, .name = "PM25LV512D", .size = 64 * KiB, .command_class = 2, .answers = k173},
    {.type = FlashType{174}, .name = "ATM AT25F512B", .size = 64 * KiB, .command_class = 5, .answers = k174},
    {.type = FlashType{175}, .name = "EON EN25F05", .size = 64 * KiB, .command_class = 3, .answers = k175},
    {.type = FlashType{176}, .name = "EN25F40", .size = 512 * KiB, .command_class = 3, .answers = k176},
    {.type = FlashType{177}, .name = "EN25F10A", .size = 128 * KiB, .command_class = 3, .answers = k177},
    {.type = FlashType{178}, .name = "EN25F20A", .size = 256 * KiB, .command_class = 3, .answers = k178},
    {.type = FlashType{179}, .name = "AMIC A25LS512", .size = 64 * KiB, .command_class = 4, .answers = k179},
};

static_assert(std::size(kRows) == kLastBuiltinFlashType.number() - kFirstBuiltinFlashType.number() + 1);

}  // namespace

std::span<const FlashTypeRow> flash_type_rows() { return kRows; }

const FlashTypeRow* find_flash_type_row(FlashType type) {
  if (type < kFirstBuiltinFlashType || type > kLastBuiltinFlashType) return nullptr;
  return &kRows[type.number() - kFirstBuiltinFlashType.number()];
}

std::optional<FlashType> flash_type_for_answer(uint8_t opcode, const FlashId& id) {
  for (const FlashTypeRow& row : kRows) {
    bool listed = std::any_of(row.answers.begin(), row.answers.end(),
                              [&](const IdAnswer& answer) { return answer.opcode == opcode && answer.id == id; });
    if (listed) return row.type;
  }
  return std::nullopt;
}

const char* flash_type_name(FlashType type) {
  const FlashTypeRow* row = find_flash_type_row(type);
  return row != nullptr ? row->name : nullptr;
}

}  // namespace burnbox::flash
