#include <gtest/gtest.h>

#include "flash/flash_type_table.h"
#include "flash/sf_type_override.h"
#include "flash/shown_flash_name.h"

namespace burnbox::flash {
namespace {

std::optional<uint8_t> number_of(std::optional<FlashType> type) {
  if (!type) return std::nullopt;
  return type->number();
}

TEST(SfTypeOverride, FollowsVendorAndSizeNibbles) {
  struct Case {
    const char* text;
    std::optional<uint8_t> type;
  };
  const Case cases[] = {
      {"0", std::nullopt}, {"", std::nullopt},  {"1", 121},           {"0x21", 133},   {"31", 145},  {"41", 149},
      {"51", 151},         {"61", 127},         {"11", 127},          {"2", 166},      {"12", 167},  {"F3", 170},
      {"4", 171},          {"25", 174},         {"06", 175},          {"26", 178},     {"36", 176},  {"16", 177},
      {"7", 179},          {"8", std::nullopt}, {"1F", std::nullopt}, {"0x21zz", 133}, {"121", 133},
  };
  for (const Case& c : cases) EXPECT_EQ(number_of(forced_flash_type(sf_type_from_text(c.text))), c.type) << c.text;
}

TEST(ShownFlashName, Rules) {
  struct Case {
    FlashType type;
    std::optional<std::string> custom_name;
    bool enable_extension;
    bool is_mcm;
    camera::FamilyCode family;
    const char* shown;
  };
  const Case cases[] = {
      {121, std::nullopt, false, false, camera::FamilyCode::kF, "MX 25L512"},
      {138, std::nullopt, false, false, camera::FamilyCode::kF, "* MK25D80"},
      {180, "Mine", false, false, camera::FamilyCode::kF, "*Mine"},
      {180, std::nullopt, false, false, camera::FamilyCode::kF, "*Unknown Flash !!!"},
      {172, std::nullopt, false, false, camera::FamilyCode::kF, "*Unknown Flash !!!"},
      {120, "Mine", true, false, camera::FamilyCode::kF, "*Mine"},
      {120, "Mine", false, false, camera::FamilyCode::kF, "*Unknown Flash !!!"},
      {254, std::nullopt, false, false, camera::FamilyCode::kM, "Parallel flash"},
      {255, std::nullopt, false, true, camera::FamilyCode::kK, "Parallel flash"},
      {120, std::nullopt, true, false, camera::FamilyCode::kM, "Parallel flash"},
      {129, std::nullopt, false, false, camera::FamilyCode::kF, "*Unknown Flash !!!"},
  };
  for (const Case& c : cases) {
    ShownNameContext context{
        .custom_name = c.custom_name, .enable_extension = c.enable_extension, .is_mcm = c.is_mcm, .family = c.family};
    EXPECT_EQ(shown_flash_name(c.type, context), c.shown) << int(c.type.number());
  }
}

TEST(FlashTypeTable, RowsAreCompleteAndUnambiguous) {
  uint8_t expected = kFirstBuiltinFlashType.number();
  for (const FlashTypeRow& row : flash_type_rows()) {
    EXPECT_EQ(row.type.number(), expected++);
    EXPECT_GT(row.size, 0u);
    for (const IdAnswer& id : row.answers) EXPECT_EQ(flash_type_for_answer(id.opcode, id.id), row.type);
  }
  EXPECT_EQ(find_flash_type_row(120), nullptr);
  EXPECT_EQ(find_flash_type_row(180), nullptr);
}

}  // namespace
}  // namespace burnbox::flash
