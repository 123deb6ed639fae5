/*
 * Checks which families and flash types can be unprotected and protected, and which route does it.
 * Each case starts from a set status register, because a status write is skipped when the value is
 * already there and would then prove nothing. The same camera is unprotected first and protected
 * afterwards, so the register goes from 0x1C to 0x00 to 0x0C.
 */
#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "flash/engine_state.h"
#include "flash/flash_protection.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

struct ProtectionCase {
  camera::FamilyCode family;
  uint8_t type;
  Status unprotect;
  Status protect;
};

TEST(FlashProtection, FamiliesAndTypes) {
  const ProtectionCase cases[] = {
      {camera::FamilyCode::kF, 127, kOk, kOk},
      {camera::FamilyCode::kH, 180, kOk, kOk},
      {camera::FamilyCode::kI, 6, kOk, kOk},
      {camera::FamilyCode::kF, 87, kUnsupported, kUnsupported},
      {camera::FamilyCode::kF, 181, kUnsupported, kUnsupported},
      {camera::FamilyCode::kF, 120, kUnsupported, kUnsupported},
      {camera::FamilyCode::kJ, 127, kUnsupported, kUnsupported},
      {camera::FamilyCode::kK, 127, kUnsupported, kUnsupported},
      {camera::FamilyCode::kM, 127, kUnsupported, kUnsupported},
      {camera::FamilyCode::kO, 127, kUnsupported, kUnsupported},
      {camera::FamilyCode::kL, 170, kOk, kOk},
  };
  for (const ProtectionCase& c : cases) {
    FakeCamera camera(c.family, 0x63);
    camera.status_register = 0x1C;
    EngineState state;
    DefinitionList none;
    EXPECT_EQ(unprotect_flash(camera, state, c.type, &none), c.unprotect) << c.family << int(c.type);
    if (c.unprotect == kOk) {
      EXPECT_EQ(camera.status_register, 0x00);
    }
    EXPECT_EQ(protect_flash(camera, c.type), c.protect) << c.family << int(c.type);
    if (c.protect == kOk) {
      EXPECT_EQ(camera.status_register, 0x0C);
    }
    if (c.unprotect == kUnsupported) {
      // The log covers both calls: an unsupported pair is turned away before any access to the
      // camera.
      EXPECT_TRUE(camera.log.empty());
    }
  }
}

TEST(FlashProtection, EwsrForTypes1And170) {
  for (uint8_t type : {uint8_t{1}, uint8_t{170}, uint8_t{127}}) {
    FakeCamera camera(camera::FamilyCode::kF);
    camera.status_register = 0x1C;
    EngineState state;
    DefinitionList none;
    ASSERT_EQ(unprotect_flash(camera, state, type, &none), kOk);
    // Transaction 0 is the status read that compares the old value, so transaction 1 is the write
    // enable: 50 for types 1 and 170, 06 otherwise.
    bool ewsr = camera.spi_transactions()[1] == "50";
    EXPECT_EQ(ewsr, type != 127) << int(type);
  }
}

TEST(FlashProtection, FamilyNUsesTheAuxEngineWithTheMatchingDefinition) {
  FakeCamera camera(camera::FamilyCode::kN, 0x0E);
  camera.answer_9f = {0x12, 0x34, 0x56};
  EngineState state;
  // The cached ID selects the definition while the engine reads the ID from the flash, so both are
  // set to the same value.
  state.cached_id = {0x12, 0x34, 0x56};
  DefinitionList list(1);
  list[0].id = {0x12, 0x34, 0x56};
  // Without a definition this ID gets one status byte, so the 2 below can only come from here.
  list[0].register_status_count = 2;
  EXPECT_EQ(unprotect_flash(camera, state, 250, &list), kOk) << "family 'n' does not check the type";
  EXPECT_EQ(camera.aux_status_bytes_written, 2);
  EXPECT_EQ(protect_flash(camera, 127), kUnsupported);
}

}  // namespace
}  // namespace burnbox::flash
