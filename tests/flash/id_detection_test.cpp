/*
 * Checks flash type detection, size lookup and custom naming against a fake camera whose ID
 * answers each test sets by hand. Detection reads the ID, returns a type and leaves the bytes in
 * cached_id of the EngineState. The size and name lookups then work from that cache, so their
 * tests fill or clear it directly before a call.
 */
#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "flash/engine_state.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

// Sets just the field for the opcode of this answer, so the other two ID commands keep the fake's
// defaults.
void answer(FakeCamera& camera, const IdAnswer& id) {
  if (id.opcode == kOpcodeJedecId) camera.answer_9f = id.id;
  if (id.opcode == kOpcodeManufacturerId) camera.answer_90 = id.id;
  if (id.opcode == kOpcodeDeviceId) camera.answer_ab = id.id;
}

// Every ID answer of the table selects its row, on each of the three ID
// routes: register SPI master, flash service slot 13, auxiliary engine.
TEST(DetectFlashType, EveryAnswerOfTheTableOnEveryRoute) {
  struct RouteCase {
    camera::FamilyCode family;
    uint8_t revision;
  };
  const RouteCase routes[] = {
      {camera::FamilyCode::kI, 0xA8}, {camera::FamilyCode::kK, 0xC5}, {camera::FamilyCode::kN, 0x0E}};
  for (const RouteCase& route : routes) {
    for (const FlashTypeRow& row : flash_type_rows()) {
      for (const IdAnswer& id : row.answers) {
        // Camera and state are new for each answer, so no earlier answer or filled cache can
        // decide the result.
        FakeCamera camera(route.family, route.revision);
        answer(camera, id);
        EngineState state;
        DefinitionList none;
        EXPECT_EQ(detect_flash_type(camera, state, &none), row.type)
            << route.family << " type " << int(row.type) << " opcode " << std::hex << int(id.opcode);
        EXPECT_EQ(state.cached_id, id.id);
      }
    }
  }
}

// The fake holds a 0x9F answer too, but the log ends after the 0x90 command: a match there stops
// the detection before another opcode is sent.
TEST(DetectFlashType, A90MatchReadsNothingElse) {
  FakeCamera camera(camera::FamilyCode::kI, 0xA8);
  camera.answer_90 = {0xC2, 0x05, 0xC2};
  camera.answer_9f = {0xC2, 0x20, 0x11};
  EngineState state;
  DefinitionList none;
  EXPECT_EQ(detect_flash_type(camera, state, &none), 121);
  EXPECT_EQ(state.cached_id, (FlashId{0xC2, 0x05, 0xC2}));
  EXPECT_EQ(camera.spi_transactions(), (std::vector<std::string>{"(unselected) 04", "90 00 00 00"}));
}

TEST(DetectFlashType, UnknownFlashIsCustomOnlyWithADefinition) {
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  camera.answer_9f = {0xC8, 0x40, 0x14};
  EngineState state;
  DefinitionList list;
  EXPECT_EQ(detect_flash_type(camera, state, &list), kFlashTypeUnknown);
  EXPECT_EQ(state.cached_id, (FlashId{0xC8, 0x40, 0x14}));
  list.emplace_back().id = {0xC8, 0x40, 0x14};
  EXPECT_EQ(detect_flash_type(camera, state, &list), kFlashTypeCustom);

  // The state still caches C8 40 14, which the list defines, yet a camera without an answer gives
  // unknown: detection goes by what it reads now.
  FakeCamera silent(camera::FamilyCode::kH, 0x81);
  EXPECT_EQ(detect_flash_type(silent, state, &list), kFlashTypeUnknown);
  FakeCamera unknown(camera::FamilyCode::kH, 0x81);
  unknown.answer_9f = kUnknownFlashId;
  EXPECT_EQ(detect_flash_type(unknown, state, &list), kFlashTypeCustom);
}

TEST(FlashSize, TableCustomAndDefault) {
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  EngineState state;
  DefinitionList list(1);
  list[0].id = {0xC8, 0x40, 0x14};
  list[0].flash_size = 0x80000;
  struct Case {
    uint8_t type;
    uint32_t size;
  };
  // This ID matches no definition, so type 180 gets 128 KiB here instead of the definition's
  // 0x80000.
  state.cached_id = {0xEF, 0x40, 0x18};
  for (Case c : {Case{172, 32 * 1024}, Case{148, 16 << 20}, Case{129, 64 * 1024}, Case{136, 128 * 1024},
                 Case{120, 128 * 1024}, Case{180, 128 * 1024}, Case{255, 128 * 1024}}) {
    EXPECT_EQ(flash_size_for_type(camera, state, c.type, &list), c.size) << int(c.type);
  }
  // Now the definition matches: types 180 and 3 take its 512 KiB, while type 151 keeps its own 2
  // MiB.
  state.cached_id = {0xC8, 0x40, 0x14};
  EXPECT_EQ(flash_size_for_type(camera, state, 180, &list), 0x80000u);
  EXPECT_EQ(flash_size_for_type(camera, state, 3, &list), 0x80000u);
  EXPECT_EQ(flash_size_for_type(camera, state, 151, &list), 2u << 20);
  EXPECT_TRUE(camera.log.empty()) << "a filled cache needs no read";

  // An empty cache asks the flash, without filling the cache.
  state.cached_id = {};
  camera.answer_9f = {0xC8, 0x40, 0x14};
  EXPECT_EQ(flash_size_for_type(camera, state, 180, &list), 0x80000u);
  EXPECT_EQ(state.cached_id, (FlashId{}));
}

TEST(CustomFlashName, OnlyForAUsableMatch) {
  EngineState state;
  DefinitionList list(2);
  list[0].name = "Mine";
  list[0].id = {0xC8, 0x40, 0x14};
  list[1].name = "Not a flash";
  state.cached_id = {0xC8, 0x40, 0x14};
  EXPECT_EQ(custom_flash_name(state, &list), "Mine");
  state.cached_id = kUnknownFlashId;
  EXPECT_EQ(custom_flash_name(state, &list), std::nullopt);
  // Differs from the first definition in the last byte alone, which is enough to give no name.
  state.cached_id = {0xC8, 0x40, 0x15};
  EXPECT_EQ(custom_flash_name(state, &list), std::nullopt);
}

}  // namespace
}  // namespace burnbox::flash
