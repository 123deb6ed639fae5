/*
 * Pairs controller names with the identity byte their chips report, and answers whether a given
 * name and byte belong together. Neither half is a key on its own: ten names share 0xA8, and
 * AVC6261AB-QF48 stands under both 0xC9 and 0xC5, so a lookup has to test the two together. The
 * rows are constant data, which both functions read without a lock. The row count is written into
 * the array type: an extra row does not compile until the number is raised, while a removed row
 * without a lower number leaves an empty name with identity 0 at the end.
 */
#include "camera/chip_backend_table.h"

#include <array>

#include "base/text.h"

namespace burnbox::camera {
namespace {

// Rows 0 and 100 have names no device set can mean by accident, so an empty
// BACKEND never matches a chip.
// clang-format off
constexpr std::array<ChipBackend, 101> kChipBackends = {{
    // Row 0: the unnamed chip.
    {.name = "(unnamed)", .chip_identity = 0x78},
    // Rows 1 to 69: products, in runs of identities.
    {.name = "AVC5210A-QF40", .chip_identity = 0xA8},
    {.name = "AVC5211AB-QF48", .chip_identity = 0xA8},
    {.name = "AVC5212B-LQ64", .chip_identity = 0xA8},
    {.name = "AVC5220BA-BG81", .chip_identity = 0xA8},
    {.name = "AVC5221C-CS32", .chip_identity = 0xA8},
    {.name = "AVC5222CA-QF56", .chip_identity = 0xA8},
    {.name = "AVC5230A-QF40", .chip_identity = 0xA8},
    {.name = "AVC5231AB-QF48", .chip_identity = 0xA8},
    {.name = "AVC5232B-LQ64", .chip_identity = 0xA8},
    {.name = "AVC5240BA-BG81", .chip_identity = 0xA8},
    {.name = "AVC5330AB-QF48", .chip_identity = 0xB6},
    {.name = "AVC5331B-LQ64", .chip_identity = 0xB6},
    {.name = "AVC5332BA-BG81", .chip_identity = 0xB6},
    {.name = "AVC6120B-LQ64", .chip_identity = 0xC5},
    {.name = "AVC6121BA-BG81", .chip_identity = 0xC5},
    {.name = "AVC6122C-CS32", .chip_identity = 0xC5},
    {.name = "AVC6130CA-QF56", .chip_identity = 0xC5},
    {.name = "AVC6131A-QF40", .chip_identity = 0xC5},
    {.name = "AVC6132AB-QF48", .chip_identity = 0xC5},
    {.name = "AVC6140B-LQ64", .chip_identity = 0xC5},
    {.name = "AVC6141BA-BG81", .chip_identity = 0xC5},
    {.name = "AVC6142C-CS32", .chip_identity = 0xC5},
    {.name = "AVC6150CA-QF56", .chip_identity = 0xC5},
    {.name = "AVC6151A-QF40", .chip_identity = 0xC5},
    {.name = "AVC6152AB-QF48", .chip_identity = 0xC5},
    {.name = "AVC6160B-LQ64", .chip_identity = 0xC5},
    {.name = "AVC6250BA-BG81", .chip_identity = 0xC9},
    {.name = "AVC6251C-CS32", .chip_identity = 0xC9},
    {.name = "AVC6252CA-QF56", .chip_identity = 0xC9},
    {.name = "AVC6260A-QF40", .chip_identity = 0xC9},
    {.name = "AVC6261AB-QF48", .chip_identity = 0xC9},
    {.name = "AVC6262B-LQ64", .chip_identity = 0xC9},
    {.name = "AVC6270BA-BG81", .chip_identity = 0xC9},
    {.name = "AVC6271C-CS32", .chip_identity = 0xC9},
    {.name = "AVC6272CA-QF56", .chip_identity = 0xC9},
    {.name = "AVC6280A-QF40", .chip_identity = 0xC9},
    {.name = "AVC6281AB-QF48", .chip_identity = 0xC9},
    {.name = "AVC6282B-LQ64", .chip_identity = 0xC9},
    {.name = "AVC6290BA-BG81", .chip_identity = 0xC9},
    {.name = "AVC6291C-CS32", .chip_identity = 0xC9},
    {.name = "AVC6292CA-QF56", .chip_identity = 0xC9},
    {.name = "AVC6300A-QF40", .chip_identity = 0xC9},
    {.name = "AVC6301AB-QF48", .chip_identity = 0xC9},
    {.name = "AVC6302B-LQ64", .chip_identity = 0xC9},
    {.name = "AVC6310BA-BG81", .chip_identity = 0xC9},
    {.name = "AVC6311C-CS32", .chip_identity = 0xC9},
    {.name = "AVC6312CA-QF56", .chip_identity = 0xC9},
    {.name = "AVC6320A-QF40", .chip_identity = 0xC9},
    {.name = "AVC6321AB-QF48", .chip_identity = 0xC9},
    {.name = "AVC6322B-LQ64", .chip_identity = 0xC9},
    {.name = "AVC6330BA-BG81", .chip_identity = 0xC9},
    {.name = "AVC6331C-CS32", .chip_identity = 0xC9},
    {.name = "AVC6332CA-QF56", .chip_identity = 0xC9},
    {.name = "AVC6470C-CS32", .chip_identity = 0xD2},
    {.name = "AVC6471CA-QF56", .chip_identity = 0xD2},
    {.name = "AVC6472A-QF40", .chip_identity = 0xD2},
    {.name = "AVC6480AB-QF48", .chip_identity = 0xD2},
    {.name = "AVC6481B-LQ64", .chip_identity = 0xD2},
    {.name = "AVC6482BA-BG81", .chip_identity = 0xD2},
    {.name = "AVC6490C-CS32", .chip_identity = 0xD2},
    {.name = "AVC4130CA-QF56", .chip_identity = 0x80},
    {.name = "AVC4131A-QF40", .chip_identity = 0x80},
    {.name = "AVC3020A-QF40", .chip_identity = 0x0F},
    {.name = "AVC3021AB-QF48", .chip_identity = 0x0F},
    {.name = "AVC3022B-LQ64", .chip_identity = 0x0F},
    {.name = "AVC3030BA-BG81", .chip_identity = 0x0F},
    {.name = "AVC6261AB-QF48", .chip_identity = 0xC5},
    {.name = "AVC6262B-LQ64", .chip_identity = 0xC5},
    {.name = "AVC6270BA-BG81", .chip_identity = 0xC5},
    // Rows 70 to 96: products that report the placeholder identity.
    {.name = "AVC7100A-QF40", .chip_identity = 0xFD},
    {.name = "AVC7101AB-QF56", .chip_identity = 0xFD},
    {.name = "AVC7102B-CS32", .chip_identity = 0xFD},
    {.name = "AVC7110BA-BG81", .chip_identity = 0xFD},
    {.name = "AVC7111C-LQ64", .chip_identity = 0xFD},
    {.name = "AVC7112CA-QF48", .chip_identity = 0xFD},
    {.name = "AVC7120A-QF40", .chip_identity = 0xFD},
    {.name = "AVC7121AB-QF56", .chip_identity = 0xFD},
    {.name = "AVC7122B-CS32", .chip_identity = 0xFD},
    {.name = "AVC7130BA-BG81", .chip_identity = 0xFD},
    {.name = "AVC7131C-LQ64", .chip_identity = 0xFD},
    {.name = "AVC7132CA-QF48", .chip_identity = 0xFD},
    {.name = "AVC7140A-QF40", .chip_identity = 0xFD},
    {.name = "AVC7141AB-QF56", .chip_identity = 0xFD},
    {.name = "AVC7142B-CS32", .chip_identity = 0xFD},
    {.name = "AVC7150BA-BG81", .chip_identity = 0xFD},
    {.name = "AVC7151C-LQ64", .chip_identity = 0xFD},
    {.name = "AVC7152CA-QF48", .chip_identity = 0xFD},
    {.name = "AVC7160A-QF40", .chip_identity = 0xFD},
    {.name = "AVC7161AB-QF56", .chip_identity = 0xFD},
    {.name = "AVC7162B-CS32", .chip_identity = 0xFD},
    {.name = "AVC7170BA-BG81", .chip_identity = 0xFD},
    {.name = "AVC7171C-LQ64", .chip_identity = 0xFD},
    {.name = "AVC7172CA-QF48", .chip_identity = 0xFD},
    {.name = "AVC7180A-QF40", .chip_identity = 0xFD},
    {.name = "AVC7181AB-QF56", .chip_identity = 0xFD},
    {.name = "AVC7182B-CS32", .chip_identity = 0xFD},
    // Rows 97 to 99: development entries; row 100: the end marker.
    {.name = "AVC-DEV1", .chip_identity = 0xFD},
    {.name = "AVC-DEV2", .chip_identity = 0xFD},
    {.name = "AVC-DEV3", .chip_identity = 0xFD},
    {.name = "(end)", .chip_identity = 0xFD},
}};
// clang-format on

}  // namespace

// The span points at the constant array itself, which lives as long as the program, so a caller
// may keep it. Positions in it are the row numbers used in the table's comments: 0 is the unnamed
// chip and 100 the end marker.
std::span<const ChipBackend> chip_backend_table() { return kChipBackends; }

// The answer is about the pair, not about the name being known. For 0xC5 and "avc6261ab-qf48" the
// scan passes row 31, which has the name under 0xC9, and matches at row 67. The same name with
// 0xA8 gives false, although the table holds both the name and the identity.
bool backend_matches_chip(uint8_t chip_identity, std::string_view backend_name) {
  // Lowered once before the loop, since it stays the same for every row. The whole name must be
  // equal, package code included: "AVC5330AB" alone does not match "AVC5330AB-QF48".
  const std::string wanted = to_lower_ascii(backend_name);
  // The loop ends with the array and not at the end marker, which is compared like the other rows.
  // Rows may therefore be reordered without changing an answer, but the positions seen through
  // chip_backend_table would move.
  for (const ChipBackend& row : kChipBackends) {
    // The identity is compared first because it is cheap and rules out most rows. For 0xB6 only
    // rows 11 to 13 have their names lowered and compared.
    if (row.chip_identity == chip_identity && to_lower_ascii(row.name) == wanted) return true;
  }
  return false;
}

}  // namespace burnbox::camera
