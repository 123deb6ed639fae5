/*
 * Runs write_bytes, read_bytes and read_window against a fake camera and judges them by its log of
 * puts and gets and by its memory. The address goes out first as put 14, then the data crosses in
 * a 64-byte window numbered 22, so a failed address ends the transfer there.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmd_fake_camera.h"
#include "flash/flash_bytes.h"
#include "flash/window_route.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

TEST(WindowRoute, FamilyJCarriesTheCountInTheFirstByte) {
  FakeCamera camera(camera::FamilyCode::kJ, 0xB6);
  const uint8_t data[] = {0xAB, 0xCD};
  EXPECT_EQ(write_bytes(camera, 0x1234, 2, data), kOk);
  // The window is filled up to 64 bytes: the count 02, the data ab cd, then 61 bytes of ff.
  std::string window = "put 22 02abcd" + std::string(61 * 2, 'f');
  EXPECT_EQ(camera.log, (std::vector<std::string>{"put 14 34120000", window}));

  uint8_t full[64] = {};
  EXPECT_EQ(write_bytes(camera, 0, 64, full), kFail) << "a 'j' window holds 63 bytes";
}

TEST(WindowRoute, OtherWindowFamiliesPutDataFromTheFirstByte) {
  for (camera::FamilyCode family : {camera::FamilyCode::kK, camera::FamilyCode::kM}) {
    FakeCamera camera(family, 0xC5);
    uint8_t data[64];
    for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(write_bytes(camera, 0x0040, 64, data), kOk);
    // Had a count byte taken the first place, the last of the 64 bytes would not fit.
    EXPECT_EQ(camera.memory[0x40 + 63], 63);
    uint8_t back[5] = {};
    EXPECT_EQ(read_bytes(camera, 0x0042, 5, back), kOk);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[4], 6);
    EXPECT_EQ(camera.log.back(), "get 22 64") << "the whole window is read";
  }
}

TEST(WindowRoute, FailedAddressStopsTheTransfer) {
  FakeCamera camera(camera::FamilyCode::kK, 0xC5);
  camera.failing_puts = {14};
  uint8_t out[4] = {1, 2, 3, 4};
  EXPECT_EQ(read_window(camera, 0x100, 4, out), kStatusDeviceNotFunctioning);
  // The caller's buffer keeps its old content when the read fails.
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(camera.entries("get").empty());
}

}  // namespace
}  // namespace burnbox::flash
