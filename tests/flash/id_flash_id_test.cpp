/*
 * Runs read_flash_id, get_flash_id and raw_flash_id_text against a FakeCamera and checks both the
 * id bytes and the traffic the camera logged. Log entries are looked up by the start of the
 * command, so the route of a read is inferred from which commands appear. Answers are set per
 * opcode and failures per register or slot through the fake's fields. Later tests change one
 * camera between calls, so the order of statements within them matters.
 */
#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "flash/flash_id.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

enum class Route { FlashService, Aux, SpiMaster };

// Tells the route from the log of the whole life of the camera. SpiMaster is the remainder: it is
// also the result when neither "get 23" nor "wreg 2c24" was logged.
Route route_taken(const FakeCamera& camera) {
  if (!camera.entries("get 23").empty()) return Route::FlashService;
  if (!camera.entries("wreg 2c24").empty()) return Route::Aux;
  return Route::SpiMaster;
}

TEST(ReadFlashId, RouteFollowsTheControllerRevision) {
  struct Case {
    uint8_t revision;
    Route route;
  };
  // All rows use the same family, so a difference in route can come from the revision alone.
  const Case cases[] = {{0xB6, Route::FlashService}, {0xC5, Route::FlashService}, {0xD2, Route::FlashService},
                        {0x0E, Route::Aux},          {0x0F, Route::Aux},          {0x00, Route::Aux},
                        {0x62, Route::Aux},          {0x80, Route::Aux},          {0xE4, Route::Aux},
                        {0xA8, Route::SpiMaster},    {0xA5, Route::SpiMaster},    {0x63, Route::SpiMaster},
                        {0x1F, Route::SpiMaster},    {0xE3, Route::SpiMaster}};
  for (const Case& c : cases) {
    // A fresh camera for each row keeps the entries of an earlier route out of route_taken.
    FakeCamera camera(camera::FamilyCode::kF, c.revision);
    camera.answer_9f = {0xC8, 0x40, 0x13};
    FlashId id{};
    EXPECT_TRUE(read_flash_id(camera, kOpcodeJedecId, id)) << std::hex << int(c.revision);
    EXPECT_EQ(id, camera.answer_9f) << std::hex << int(c.revision);
    EXPECT_EQ(route_taken(camera), c.route) << std::hex << int(c.revision);
    EXPECT_EQ(camera.entries("put 7").front(), "put 7 0d") << "every route first selects the raw slot";
  }
}

TEST(ReadFlashId, FlashServiceRouteNeedsTheRawSlot) {
  FakeCamera camera(camera::FamilyCode::kK, 0xC5);
  camera.failing_puts = {7};
  // Distinct non-zero bytes make it visible if a failed read touches the caller's id.
  FlashId id{1, 2, 3};
  EXPECT_FALSE(read_flash_id(camera, kOpcodeJedecId, id));
  EXPECT_EQ(id, (FlashId{1, 2, 3}));
  EXPECT_TRUE(camera.entries("get").empty());
}

TEST(ReadFlashId, RegisterRouteSendsAddressBytesExceptFor9F) {
  FakeCamera camera(camera::FamilyCode::kI, 0xA8);
  camera.answer_90 = {0xC2, 0x05, 0xC2};
  FlashId id{};
  ASSERT_TRUE(read_flash_id(camera, kOpcodeManufacturerId, id));
  EXPECT_EQ(id, (FlashId{0xC2, 0x05, 0xC2}));
  ASSERT_TRUE(read_flash_id(camera, kOpcodeJedecId, id));
  // The log spans both reads. 0x90 is followed by three zero address bytes and 0x9F goes out
  // alone, each after an unselected 04.
  std::vector<std::string> spi = camera.spi_transactions();
  EXPECT_EQ(spi, (std::vector<std::string>{"(unselected) 04", "90 00 00 00", "(unselected) 04", "9f"}));
}

TEST(ReadFlashId, AuxRouteStartsWith9FWhateverTheOpcode) {
  FakeCamera camera(camera::FamilyCode::kN, 0x0E);
  // The two answers differ in their last two bytes, so the id shows which opcode was really sent:
  // 0x90 is asked for, yet C8 40 15 comes back.
  camera.answer_9f = {0xC8, 0x40, 0x15};
  camera.answer_90 = {0xC8, 0x14, 0xC8};
  FlashId id{};
  ASSERT_TRUE(read_flash_id(camera, kOpcodeManufacturerId, id));
  EXPECT_EQ(id, (FlashId{0xC8, 0x40, 0x15}));
  EXPECT_EQ(camera.entries("wreg 2c24"), (std::vector<std::string>{"wreg 2c24 9f"}));
}

TEST(GetFlashId, FallsBackThroughTheOpcodes) {
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  EXPECT_EQ(get_flash_id(camera), (FlashId{0xFF, 0xFF, 0xFF})) << "the 0x90 answer is kept whatever it is";
  // Each answer set from here on wins over the ones before it: 0xAB over 0x90, then 0x9F over
  // 0xAB.
  camera.answer_ab = {0x9D, 0x7B, 0x7F};
  EXPECT_EQ(get_flash_id(camera), (FlashId{0x9D, 0x7B, 0x7F}));
  camera.answer_9f = {0xEF, 0x30, 0x11};
  EXPECT_EQ(get_flash_id(camera), (FlashId{0xEF, 0x30, 0x11}));
  // The 0x9F answer is still set, so the unknown id comes from the failed register read and not
  // from a lack of answers.
  camera.failing_register_reads = {0x20FF};
  EXPECT_EQ(get_flash_id(camera), kUnknownFlashId);
}

TEST(RawFlashIdText, ShowsTheFirstGoodAnswer) {
  FakeCamera camera(camera::FamilyCode::kH, 0x81);
  // The same untouched camera for which get_flash_id returns FF FF FF gives a failure text here.
  EXPECT_EQ(raw_flash_id_text(camera), "Read ID fail.");
  camera.answer_ab = {0x9D, 0x7B, 0x7F};
  EXPECT_EQ(raw_flash_id_text(camera), "0xAB: 0x9D, 0x7B, 0x7F");
  // An all-zero 0x90 answer does not displace the 0xAB one.
  camera.answer_90 = {0x00, 0x00, 0x00};
  EXPECT_EQ(raw_flash_id_text(camera), "0xAB: 0x9D, 0x7B, 0x7F");
  camera.answer_9f = {0x1c, 0x31, 0x10};
  EXPECT_EQ(raw_flash_id_text(camera), "0x9F: 0x1C, 0x31, 0x10");
}

}  // namespace
}  // namespace burnbox::flash
