/*
 * Runs the auxiliary-engine unprotect and ID read against a FakeCamera and checks what they leave
 * in the flash. Each case sets the fake's ID answer before the call, because aux_unprotect reads
 * the ID first and derives the number of status bytes from it. The fake counts those bytes when
 * the queued command runs, so the unprotect checks look at the effect on the flash and not at the
 * register log.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "cmd_fake_camera.h"
#include "definitions/custom_definition.h"
#include "flash/aux_engine.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

struct UnprotectCase {
  FlashId id;
  int definition_count;  // 0: no definition
  int status_bytes;
};

TEST(AuxUnprotect, StatusByteCountFollowsTheIdTable) {
  // An ID in the table wins over the definition: C8 40 13 stays at 1 byte although the definition
  // asks for 2. The unlisted 12 34 56 takes the definition's 3, or 1 without a definition.
  const UnprotectCase cases[] = {
      {{0xC8, 0x40, 0x15}, 0, 2}, {{0xC8, 0x40, 0x13}, 0, 1}, {{0xC8, 0x40, 0x13}, 2, 1}, {{0x85, 0x60, 0x11}, 1, 2},
      {{0xEF, 0x50, 0x14}, 0, 2}, {{0x12, 0x34, 0x56}, 0, 1}, {{0x12, 0x34, 0x56}, 3, 3}, {{0x1C, 0x31, 0x11}, 2, 2},
  };
  for (const UnprotectCase& c : cases) {
    FakeCamera camera(camera::FamilyCode::kN, 0x0E);
    camera.answer_9f = c.id;
    camera.status_register = 0x1C;
    CustomDefinition definition;
    definition.register_status_count = c.definition_count;
    EXPECT_EQ(aux_unprotect(camera, c.definition_count > 0 ? &definition : nullptr), kOk);
    EXPECT_EQ(camera.aux_status_bytes_written, c.status_bytes) << format("%02X %02X %02X", c.id[0], c.id[1], c.id[2]);
    // The fake takes a new status only after write enable, so zero also proves that the enable
    // came first.
    EXPECT_EQ(camera.status_register, 0x00);
  }
}

TEST(AuxUnprotect, FailuresEndTheCommand) {
  FakeCamera blank(camera::FamilyCode::kN, 0x0E);  // answers nothing to any ID opcode
  EXPECT_EQ(aux_unprotect(blank, nullptr), kFail);
  // -1 is the fake's initial value: no status write was ever run.
  EXPECT_EQ(blank.aux_status_bytes_written, -1);

  FakeCamera stuck(camera::FamilyCode::kN, 0x0E);
  stuck.answer_9f = {0xC8, 0x40, 0x13};
  stuck.stuck_aux_running = true;
  EXPECT_EQ(aux_unprotect(stuck, nullptr), kFail);

  FakeCamera failing(camera::FamilyCode::kN, 0x0E);
  failing.answer_9f = {0xC8, 0x40, 0x13};
  failing.failing_register_writes = {0x2C2B};
  EXPECT_EQ(aux_unprotect(failing, nullptr), kFail);

  FakeCamera parameter(camera::FamilyCode::kN, 0x0E);
  parameter.answer_9f = {0xC8, 0x40, 0x13};
  // The fake gives this register no meaning of its own, so only the result of the write can reveal
  // the fault.
  parameter.failing_register_writes = {0x2C27};
  EXPECT_EQ(aux_unprotect(parameter, nullptr), kFail) << "the ID read checks every access";
}

TEST(AuxEngine, IdReadTriesTheOpcodesInOrder) {
  FakeCamera camera(camera::FamilyCode::kN, 0x0E);
  camera.answer_90 = {0xBF, 0x48, 0xBF};
  FlashId id{};
  EXPECT_TRUE(aux_read_flash_id(camera, id));
  EXPECT_EQ(id, (FlashId{0xBF, 0x48, 0xBF}));
  EXPECT_EQ(camera.entries("wreg 2c24"), (std::vector<std::string>{"wreg 2c24 9f", "wreg 2c24 90"}));
}

}  // namespace
}  // namespace burnbox::flash
