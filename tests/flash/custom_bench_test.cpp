#include <gtest/gtest.h>

#include "base/discard.h"
#include "cmd_bench_fixture.h"
#include "definitions/custom_definition_list.h"
#include "definitions/definition_cipher.h"
#include "flash/command_table_loader.h"
#include "flash/flash_description.h"
#include "flash/flash_detection.h"
#include "flash/flash_service.h"
#include "flash/flash_type_table.h"

namespace burnbox::flash {
namespace {

using testing::FlashBench;

std::string definition(const std::string& name, const std::string& sector_erase) {
  return "[EXTENSION_TYPE]\nNAME=" + name +
         "\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=C8\nINSTRUCTION=77\nDEVICE_ID=13\n[FLASH_COMMAND]\n"
         "READ=03\nFAST_READ=0B\nRDSR=05\nWREN=06\nWRDI=04\nSECTOR_ERASE=" +
         sector_erase +
         "\nBLOCK_ERASE=D8\nCHIP_ERASE=C7\nPAGE_PROGRAM=02\nAAI_PROGRAM=FF\nEWSR=FF\nWRSR=01\nPP32=0\n"
         "[OTHERS]\nREGISTER_STATUS_COUNT=1\nFLASH_SIZE=80000\n";
}

class CustomOnBench : public FlashBench {
 protected:
  void install(const std::string& text) {
    env.write_file("home/extension/custom.dat",
                   definitions::encrypt_definition(text, definitions::kBuiltinDefinitionKey));
  }
  // Erases the last sector of the 512 KiB part, writes a block there and
  // tells whether it reads back.
  bool burn_last_sector(XuLink& camera) {
    std::vector<uint8_t> block(1024, 0x3C);
    discard(erase_sector(camera, 0x7F), "the read-back shows whether the sector took the block");
    discard(write_block(camera, 0x7F000, 1024, block.data()), "the read-back shows whether the sector took the block");
    std::vector<uint8_t> back(1024);
    return read_block(camera, 0x7F000, 1024, back.data()) == kOk && back == block;
  }
};

TEST_F(CustomOnBench, ADefinitionMakesAnUnknownFlashType180) {
  install(definition("Bench 512K", "20"));
  plug_all({{"--family", "k", "--flash", "C87713", "--flash-size", "512K"},
            {"--family", "i", "--flash", "C87713", "--flash-size", "512K"}});
  ASSERT_TRUE(open());
  for (uint32_t port : {1u, 2u}) {
    XuLink& camera = link(port);
    EXPECT_EQ(detect_flash_type(camera, state(port)), kFlashTypeCustom);
    EXPECT_EQ(flash_size_for_type({camera, state(port), kFlashTypeCustom}), 0x80000u);
    EXPECT_EQ(describe_flash(camera, state(port), {}).shown_name, "*Bench 512K");
    ASSERT_EQ(set_flash_type({camera, state(port), kFlashTypeCustom}), kOk);
    EXPECT_TRUE(burn_last_sector(camera)) << port;
  }
}

TEST_F(CustomOnBench, TheDefinitionsCommandsAreTheOnesUsed) {
  // 0xD7 is not this part's sector erase: nothing is erased, and a second
  // burn of other data fails its read-back.
  install(definition("Wrong erase", "D7"));
  plug_all({{"--family", "k", "--flash", "C87713", "--flash-size", "512K"}});
  ASSERT_TRUE(open());
  XuLink& camera = link(1);
  ASSERT_EQ(detect_flash_type(camera, state(1)), kFlashTypeCustom);
  ASSERT_EQ(set_flash_type({camera, state(1), kFlashTypeCustom}), kOk);
  std::vector<uint8_t> first(1024, 0x0F);
  discard(erase_sector(camera, 0), "the read-back shows whether the sector took the block");
  discard(write_block(camera, 0, 1024, first.data()), "the read-back shows whether the sector took the block");
  std::vector<uint8_t> second(1024, 0xF0);
  discard(erase_sector(camera, 0), "the read-back shows whether the sector took the block");
  discard(write_block(camera, 0, 1024, second.data()), "the read-back shows whether the sector took the block");
  std::vector<uint8_t> back(1024);
  ASSERT_EQ(read_block(camera, 0, 1024, back.data()), kOk);
  EXPECT_NE(back, second);

  ASSERT_EQ(load_command_table(camera, 137), kOk);
  discard(erase_sector(camera, 0), "the read-back shows whether the sector took the block");
  discard(write_block(camera, 0, 1024, second.data()), "the read-back shows whether the sector took the block");
  ASSERT_EQ(read_block(camera, 0, 1024, back.data()), kOk);
  EXPECT_EQ(back, second) << "the built-in table erases this part";
}

}  // namespace
}  // namespace burnbox::flash
