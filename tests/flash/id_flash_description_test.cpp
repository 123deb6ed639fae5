/*
 * Checks the type and shown name that describe_flash gives for forced, custom, unknown and
 * parallel flash, with the definitions held in the EngineState.
 */
#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "flash/engine_state.h"
#include "flash/flash_description.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

TEST(DescribeFlash, ForcedDetectedAndCustom) {
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  camera.answer_9f = {0xC8, 0x40, 0x14};
  EngineState state;
  state.own_definitions = DefinitionList(1);
  state.own_definitions->front().id = {0xC8, 0x40, 0x14};
  state.own_definitions->front().name = "Bench 4M";

  // sf_type is a code of its own, not the type number: 0x21 is 33 and gives type 133.
  FlashDescription forced = describe_flash(camera, state, {.sf_type = 0x21});
  EXPECT_EQ(forced.type, 133);
  EXPECT_EQ(forced.shown_name, "MK25D16");
  EXPECT_TRUE(camera.log.empty()) << "a forced type reads no ID";

  FlashDescription custom = describe_flash(camera, state, {});
  EXPECT_EQ(custom.type, 180);
  EXPECT_EQ(custom.shown_name, "*Bench 4M");

  // The same state is used again, so the new answer must replace the custom match found above.
  camera.answer_9f = {0xEF, 0x77, 0x14};
  FlashDescription unknown = describe_flash(camera, state, {});
  EXPECT_EQ(unknown.type, 120);
  EXPECT_EQ(unknown.shown_name, "*Unknown Flash !!!");
  FakeCamera parallel(camera::FamilyCode::kM, 0xD2);
  EXPECT_EQ(describe_flash(parallel, state, {}).shown_name, "Parallel flash");
}

}  // namespace
}  // namespace burnbox::flash
