/*
 * Checks that read_type_number() finds the two-byte type number where each camera family keeps it
 * and gives it as four hex digits. The fake cameras hold it in flash or in controller memory. A
 * family without one still returns kOk, with empty text.
 */
#include <gtest/gtest.h>

#include "flash/image_fake_flash.h"
#include "image/type_number.h"

namespace burnbox::flash {
namespace {

using testing::FakeFlash;

TEST(ReadTypeNumber, ReadsWhereEachFamilyKeepsIt) {
  FakeFlash okapi(camera::FamilyCode::kH);
  okapi.put(0x3FF8, {0x2B, 0x1C});
  FakeFlash ibex(camera::FamilyCode::kI);
  ibex.put(0x4FF8, {0x00, 0x0A});
  FakeFlash puma(camera::FamilyCode::kJ);
  // Bytes 4 and 5, high byte first, point to the header table at 0x0100; the number is the two
  // bytes before it, at 0xFE.
  puma.put(4, {0x01, 0x00});
  puma.put(0xFE, {0xAB, 0xCD});
  FakeFlash lynx(camera::FamilyCode::kK);
  lynx.put(4, {0x01, 0x00});
  lynx.put(0xFE, {0x12, 0x34});
  FakeFlash gecko(camera::FamilyCode::kN);
  // 0x00 here selects 0x802090, 0x80 selects 0x80A090. The low byte comes first: 0x34, 0x12 reads
  // 1234.
  gecko.registers[0x20D9] = 0x00;
  gecko.controller[0x802090] = {0x34, 0x12, 0x99, 0x99};
  FakeFlash gecko_staged(camera::FamilyCode::kN);
  gecko_staged.registers[0x20D9] = 0x80;
  gecko_staged.controller[0x80A090] = {0x0F, 0xA0, 0, 0};
  FakeFlash gecko_silent(camera::FamilyCode::kN);
  FakeFlash other(camera::FamilyCode::kF);
  struct Row {
    FakeFlash* camera;
    std::string text;
  };
  for (const Row& row :
       {Row{&okapi, "2b1c"}, Row{&ibex, "000a"}, Row{&puma, "abcd"}, Row{&lynx, "1234"}, Row{&gecko, "1234"},
        Row{&gecko_staged, "A00F"}, Row{&gecko_silent, "FFFF"}, Row{&other, ""}}) {
    // Leftover text must be replaced, even by an empty result.
    std::string text = "stale";
    EXPECT_EQ(image::read_type_number(*row.camera, text), kOk);
    EXPECT_EQ(text, row.text) << row.camera->family();
  }
}

TEST(ReadTypeNumber, FailingReadShowsNothing) {
  FakeFlash okapi(camera::FamilyCode::kH);
  okapi.failing_addresses.insert(0x3000);
  std::string text;
  EXPECT_NE(image::read_type_number(okapi, text), kOk);
  EXPECT_EQ(text, "");
  FakeFlash puma(camera::FamilyCode::kJ);
  puma.put(4, {0x00, 0x01});  // header table at 1: no room for a type number before it
  EXPECT_NE(image::read_type_number(puma, text), kOk);
}

}  // namespace
}  // namespace burnbox::flash
