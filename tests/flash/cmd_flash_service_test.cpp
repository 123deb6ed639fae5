/*
 * Checks the exact accesses behind sector erase, block transfers and chip reset, and that a failed
 * step stops the ones that depend on it.
 */
#include <gtest/gtest.h>

#include "cmd_fake_camera.h"
#include "flash/chip_reset.h"
#include "flash/flash_service.h"

namespace burnbox::flash {
namespace {

using testing::FakeCamera;

TEST(FlashService, EraseSectorSendsTheAddressLowByteFirst) {
  FakeCamera camera;
  EXPECT_EQ(erase_sector(camera, 1), kOk);
  EXPECT_EQ(erase_sector(camera, 0x1234), kOk);
  // The sector number is multiplied by 4096: 0x1234 becomes 0x01234000, sent as 00 40 23 01.
  EXPECT_EQ(camera.log, (std::vector<std::string>{"put 13 00100000", "put 13 00402301"}));
}

TEST(FlashService, BlockTransfersNeedTheirAddress) {
  FakeCamera camera;
  std::vector<uint8_t> block(1024, 0x5A);
  EXPECT_EQ(write_block(camera, 0x12345, 1024, block.data()), kOk);
  EXPECT_EQ(camera.entries("put 14"), (std::vector<std::string>{"put 14 45230100"}));
  EXPECT_EQ(camera.entries("put 15").size(), 1u);

  camera.memory[0x100] = 0x77;
  std::vector<uint8_t> out(16, 0);
  EXPECT_EQ(read_block(camera, 0x100, 16, out.data()), kOk);
  EXPECT_EQ(out[0], 0x77);

  FakeCamera failing;
  // If the address does not arrive, no data may follow, or the block would go to whatever address
  // was set before.
  failing.failing_puts = {14};
  EXPECT_EQ(write_block(failing, 0, 1024, block.data()), kFail);
  EXPECT_EQ(read_block(failing, 0, 16, out.data()), kFail);
  EXPECT_TRUE(failing.entries("put 15").empty());
  EXPECT_TRUE(failing.entries("get 15").empty());
}

TEST(ChipReset, WritesTheRestartTimerAndStopsAtAFailure) {
  FakeCamera camera;
  EXPECT_TRUE(reset_chip(camera));
  // Register 2034 is cleared first and set last, with the four value bytes in between.
  EXPECT_EQ(camera.log, (std::vector<std::string>{"wreg 2034 00", "wreg 2030 ff", "wreg 2031 00", "wreg 2032 00",
                                                  "wreg 2033 02", "wreg 2034 01"}));
  FakeCamera failing;
  failing.failing_register_writes = {0x2032};
  EXPECT_FALSE(reset_chip(failing));
  // 2033 and the final write to 2034 never go out, so a half-written value is not started.
  EXPECT_EQ(failing.log.back(), "wreg 2032 00");
}

}  // namespace
}  // namespace burnbox::flash
