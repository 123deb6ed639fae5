/*
 * Checks how a flash type becomes an opcode table and how that table reaches the camera. A type
 * maps to a class, the class to a built-in table, and the table goes out as slot and opcode pairs
 * followed by the program mode and a size query. The custom type takes its table from a definition
 * matched by flash ID instead. Most checks compare the fake's whole log, so an extra, missing or
 * reordered access fails them.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "cmd_fake_camera.h"
#include "definitions/custom_definition.h"
#include "flash/command_table.h"
#include "flash/command_table_loader.h"
#include "flash/engine_state.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

TEST(CommandClass, MapsTypeRanges) {
  struct Case {
    uint8_t type;
    uint8_t command_class;
  };
  // The types sit at the edges of the ranges: 165 is still class 0 and 166 starts class 6, 173
  // ends class 2 and 174 is class 5, and 181 falls back to class 0.
  const Case cases[] = {{0, 0},   {1, 0},   {6, 0},    {120, 0}, {124, 0}, {153, 0}, {165, 0},
                        {166, 6}, {169, 6}, {170, 1},  {171, 2}, {173, 2}, {174, 5}, {175, 3},
                        {178, 3}, {179, 4}, {180, 10}, {181, 0}, {254, 0}};
  for (const Case& c : cases) EXPECT_EQ(command_class(c.type), c.command_class) << int(c.type);
  // Ties the function to the type table, so that neither can be changed alone.
  for (const FlashTypeRow& row : flash_type_rows()) EXPECT_EQ(command_class(row.type), row.command_class);
}

// The slot/opcode pairs of one table send, then the mode and the closing query.
std::vector<std::string> table_send(const CommandTable& table) {
  std::vector<std::string> expected;
  for (int slot = 1; slot <= 12; ++slot) {
    expected.push_back(format("put 7 %02x", slot));
    // Slots count from 1 and the table from 0: slot 1 carries table[0] and slot 12 carries
    // table[11].
    expected.push_back(format("put 8 %02x", table[slot - 1]));
  }
  expected.push_back(format("put 16 %02x", table[PROGRAM_MODE]));
  expected.push_back("size 15");
  return expected;
}

TEST(LoadCommandTable, SendsTheClassTableAndReturnsTheClosingQuery) {
  FakeCamera camera;
  EXPECT_EQ(load_command_table(camera, 170), kOk);
  // Written out here rather than taken from builtin_command_table, so a changed built-in value
  // shows up.
  const CommandTable class1 = {0x03, 0xFF, 0x05, 0x06, 0x04, 0x20, 0x52, 0xFF, 0x02, 0xAF, 0x50, 0x01, 0x01};
  EXPECT_EQ(camera.log, table_send(class1));

  // A slot send that did not arrive fails the table even when the closing
  // query answers; the whole table still goes out.
  FakeCamera failing;
  failing.failing_puts = {7};
  EXPECT_EQ(load_command_table(failing, 166), kStatusDeviceNotFunctioning);
  // Twelve slot pairs, the mode and the closing query: 12 * 2 + 2 = 26 entries.
  EXPECT_EQ(failing.log.size(), 26u);
  FakeCamera closing;
  closing.size_status = E_FAIL_STATUS;
  EXPECT_EQ(load_command_table(closing, 166), E_FAIL_STATUS);
  EXPECT_EQ(builtin_command_table(6)[PROGRAM_MODE], kProgramModePage32);
  EXPECT_EQ(builtin_command_table(2)[SECTOR_ERASE], 0xD7);
}

class SetFlashType : public ::testing::Test {
 protected:
  // The definition differs from what would be sent otherwise: its 0x21 erase is not the 0x20 of
  // class 0, and its first opcodes are 0x0B where a plain read is 0x03. The log therefore tells
  // whose table went out.
  SetFlashType() {
    definition.id = {0xC8, 0x40, 0x14};
    definition.commands = {0x0B, 0x0B, 0x05, 0x06, 0x04, 0x21, 0x52, 0x60, 0x02, 0xFF, 0xFF, 0x01, 0x02};
    list.push_back(definition);
    camera.answer_9f = {0xC8, 0x40, 0x14};
  }
  FakeCamera camera;
  EngineState state;
  CustomDefinition definition;
  DefinitionList list;
};

TEST_F(SetFlashType, CustomTypeSendsTheMatchingDefinitionWithReadFixed) {
  state.cached_id = {0xC8, 0x40, 0x14};
  EXPECT_EQ(set_flash_type(camera, state, kFlashTypeCustom, &list), kOk);
  CommandTable expected = definition.commands;
  // Only READ is replaced; the other opcodes go out as the definition gives them.
  expected[READ] = 0x03;
  EXPECT_EQ(camera.log, table_send(expected));
  EXPECT_EQ(builtin_command_table(0)[SECTOR_ERASE], 0x20) << "the class 0 table keeps its own values";
}

TEST_F(SetFlashType, EmptyCacheAsksTheFlashWithoutFillingTheCache) {
  EXPECT_EQ(set_flash_type(camera, state, kFlashTypeCustom, &list), kOk);
  // All zeros means an empty cache. The match came from the ID the flash answered, and the
  // caller's state must stay as it was.
  EXPECT_EQ(state.cached_id, (FlashId{0, 0, 0}));
  EXPECT_TRUE(camera.logged("put 16 02"));
}

TEST_F(SetFlashType, NoMatchOrUnknownIdMatch) {
  // The flash itself would answer C8 40 14 and match. The failure and the empty log show that a
  // filled cache is used without asking the flash.
  state.cached_id = {0xEF, 0x40, 0x14};
  EXPECT_EQ(set_flash_type(camera, state, kFlashTypeCustom, &list), kFail);
  EXPECT_TRUE(camera.log.empty());

  CustomDefinition unusable;  // carries the unknown ID
  list.push_back(unusable);
  state.cached_id = kUnknownFlashId;
  EXPECT_EQ(set_flash_type(camera, state, kFlashTypeCustom, &list), kOk);
  EXPECT_TRUE(camera.log.empty()) << "nothing is sent for a definition of no flash";
}

TEST_F(SetFlashType, OtherTypesLoadTheirClassTable) {
  // The list is passed but plays no part: 175 is class 3, and its built-in table is sent.
  EXPECT_EQ(set_flash_type(camera, state, 175, &list), kOk);
  EXPECT_EQ(camera.log, table_send(builtin_command_table(3)));
}

}  // namespace
}  // namespace burnbox::flash
