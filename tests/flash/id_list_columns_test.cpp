#include <gtest/gtest.h>

#include "cmd_bench_fixture.h"
#include "definitions/definition_cipher.h"

namespace burnbox::flash {
namespace {

using burnbox::testing::bin_dir;
using burnbox::testing::run_command;
using testing::FlashBench;

class ListColumns : public FlashBench {
 protected:
  int list(std::string& output) {
    return run_command((bin_dir() / "burnbox").string() + " --home " + env.home().string() + " --bench " +
                           env.bench().string() + " --list",
                       &output);
  }
};

TEST_F(ListColumns, ShowTheFlashTypeAndItsName) {
  env.write_file(
      "home/extension/mine.dat",
      definitions::encrypt_definition("[EXTENSION_TYPE]\nNAME=Bench 512K\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=C8\n"
                                      "INSTRUCTION=77\nDEVICE_ID=13\n",
                                      definitions::kBuiltinDefinitionKey));
  plug_all({{"--family", "i", "--flash-type", "137"},
            {"--family", "k", "--flash", "C87713", "--flash-size", "512K"},
            {"--family", "m", "--flash", "C87714"}});
  std::string output;
  int code = list(output);
  if (output.find("no virtual bench support") != std::string::npos) GTEST_SKIP() << "burnbox opens no bench yet";
  ASSERT_EQ(code, 0) << output;
  EXPECT_NE(output.find("\ti\t137\tW25X10CL\t"), std::string::npos) << output;
  EXPECT_NE(output.find("\tk\t180\t*Bench 512K\t"), std::string::npos) << output;
  EXPECT_NE(output.find("\tm\t120\tParallel flash\t"), std::string::npos) << output;

  env.write_file("home/setting.ini", "[SETTING]\nSFType=0x21\n");
  ASSERT_EQ(list(output), 0) << output;
  EXPECT_NE(output.find("\ti\t133\tMK25D16\t"), std::string::npos) << output;
}

}  // namespace
}  // namespace burnbox::flash
