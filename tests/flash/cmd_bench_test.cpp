#include <gtest/gtest.h>

#include <numeric>

#include "base/discard.h"
#include "cmd_bench_fixture.h"
#include "flash/chip_reset.h"
#include "flash/command_table_loader.h"
#include "flash/flash_bytes.h"
#include "flash/flash_protection.h"
#include "flash/flash_service.h"
#include "flash/spi_register_route.h"

namespace burnbox::flash {
namespace {

using testing::FlashBench;

class CommandsOnBench : public FlashBench {
 protected:
  // The bytes count up from the seed and wrap from 255 to 0, so a 1024-byte block repeats every
  // 256 bytes. Seeding with the port number gives each camera different content, which would
  // expose a transfer that reached the wrong one.
  std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> data(length);
    std::iota(data.begin(), data.end(), seed);
    return data;
  }
};

// Erase, program and read through the flash service and the small-transfer
// route of each family kind: register SPI master, 'j' window, other window,
// auxiliary-engine family.
TEST_F(CommandsOnBench, EraseProgramAndReadOnEachRoute) {
  const char* families[] = {"f", "i", "j", "k", "m", "n", "o"};
  std::vector<std::vector<std::string>> cameras;
  for (const char* family : families) cameras.push_back({"--family", family, "--flash-type", "137"});
  plug_all(cameras);
  ASSERT_TRUE(open());
  for (uint32_t port = 1; port <= std::size(families); ++port) {
    const char* family = families[port - 1];
    XuLink& camera = link(port);
    ASSERT_EQ(camera::letter(camera.family()), family[0]);
    ASSERT_EQ(set_flash_type({camera, state(port), 137}), kOk) << family;
    Result unprotect = unprotect_flash({camera, state(port), 137});
    EXPECT_TRUE(unprotect == kOk || unprotect == kUnsupported) << family;
    uint32_t block_size = 0;
    ASSERT_EQ(camera.get_property_size(15, block_size), kOk);
    std::vector<uint8_t> block = pattern(block_size, static_cast<uint8_t>(port));
    ASSERT_EQ(erase_sector(camera, 1), kOk) << family;
    ASSERT_EQ(write_block(camera, 0x1000, block_size, block.data()), kOk) << family;
    std::vector<uint8_t> back(block_size);
    ASSERT_EQ(read_block(camera, 0x1000, block_size, back.data()), kOk) << family;
    EXPECT_EQ(back, block) << family;

    // Small transfers into an erased sector.
    ASSERT_EQ(erase_sector(camera, 2), kOk);
    std::vector<uint8_t> small = pattern(30, 0x40);
    EXPECT_EQ(write_bytes(camera, 0x2010, 30, small.data()), kOk) << family;
    std::vector<uint8_t> small_back(30);
    EXPECT_EQ(read_bytes(camera, 0x2010, 30, small_back.data()), kOk) << family;
    EXPECT_EQ(small_back, small) << family;

    std::vector<uint8_t> flash = flash_content(port);
    ASSERT_GE(flash.size(), 0x3000u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), flash.begin() + 0x1000)) << family;
    EXPECT_TRUE(std::equal(small.begin(), small.end(), flash.begin() + 0x2010)) << family;
  }
}

TEST_F(CommandsOnBench, ProtectionAndWriteEnableAreHonoured) {
  plug_all({{"--family", "i", "--flash-type", "137", "--protection", "0x1C"},
            {"--family", "n", "--flash-type", "139", "--protection", "0x1C"}});
  ASSERT_TRUE(open());
  for (uint32_t port : {1u, 2u}) {
    XuLink& camera = link(port);
    FlashType type = port == 1 ? FlashType{137} : FlashType{139};
    ASSERT_EQ(set_flash_type({camera, state(port), type}), kOk);
    std::vector<uint8_t> block(1024, 0x00);
    discard(erase_sector(camera, 0), "the read-back below shows whether the sector took the block");
    discard(write_block(camera, 0, 1024, block.data()), "the read-back below shows whether the sector took the block");
    std::vector<uint8_t> back(1024);
    ASSERT_EQ(read_block(camera, 0, 1024, back.data()), kOk);
    EXPECT_NE(back, block) << "a protected flash keeps its content";

    ASSERT_EQ(unprotect_flash({camera, state(port), type}), kOk) << port;
    discard(erase_sector(camera, 0), "the read-back below shows whether the sector took the block");
    ASSERT_EQ(write_block(camera, 0, 1024, block.data()), kOk);
    ASSERT_EQ(read_block(camera, 0, 1024, back.data()), kOk);
    EXPECT_EQ(back, block) << port;
  }
  EXPECT_EQ(protect_flash(link(1), 137), kOk);
  uint8_t status = 0;
  ASSERT_EQ(read_status(link(1), status), kOk);
  EXPECT_EQ(status & 0x1C, 0x0C);

  // A page program without write enable changes nothing.
  SpiRegisterRoute spi(link(1));
  discard(write_status(link(1), 0x00, false), "unprotects the part; the erase below is checked");
  ASSERT_EQ(erase_sector(link(1), 3), kOk);
  spi.take_master();
  spi.select();
  for (uint8_t byte : {0x02, 0x00, 0x30, 0x00, 0x12}) spi.send(byte);
  spi.deselect();
  spi.release_master();
  uint8_t value = 0;
  ASSERT_EQ(read_bytes(link(1), 0x3000, 1, &value), kOk);
  EXPECT_EQ(value, 0xFF);
}

TEST_F(CommandsOnBench, StuckBusyEndsInFailure) {
  plug_all({{"--family", "i", "--flash-type", "137"}, {"--family", "n", "--flash-type", "139"}});
  ASSERT_EQ(sim({"fault", "--port", "1", "--stuck-busy"}), 0);
  ASSERT_EQ(sim({"fault", "--port", "2", "--stuck-busy"}), 0);
  ASSERT_TRUE(open());
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(write_bytes(link(1), 0x100, 3, data), kFail);
  EXPECT_EQ(write_status(link(1), 0x00, false), kFail);
  EXPECT_EQ(unprotect_flash({link(2), state(2), 139}), kFail);
}

TEST_F(CommandsOnBench, ResetRestartsTheCamera) {
  plug_all({{"--family", "k", "--flash-type", "137"}});
  ASSERT_TRUE(open());
  EXPECT_TRUE(reset_chip(link(1)));
}

}  // namespace
}  // namespace burnbox::flash
