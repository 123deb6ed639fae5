#include <gtest/gtest.h>

#include "definitions/custom_definition_list.h"
#include "support/test_env.h"

namespace burnbox::flash {
namespace {

using burnbox::testing::bin_dir;
using burnbox::testing::run_command;

const char* const kPlain =
    "[EXTENSION_TYPE]\nNAME=Bench Flash\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=C8\nINSTRUCTION=40\nDEVICE_ID=14\n"
    "[FLASH_COMMAND]\nSECTOR_ERASE=20\n[OTHERS]\nFLASH_SIZE=80000\n";

class EncryptTool : public burnbox::testing::EnvTest {
 protected:
  // The arguments are joined into one command line unquoted, so paths with blanks would fall
  // apart. The output string receives what the command prints.
  int encrypt(const std::string& arguments, std::string* output) {
    return run_command((bin_dir() / "burnbox-sim").string() + " encrypt-definition " + arguments, output);
  }
};

TEST_F(EncryptTool, MakesADefinitionTheEngineReads) {
  auto plain = env.write_file("mine.ini", kPlain);
  std::string output;
  ASSERT_EQ(encrypt(plain.string() + " " + (env.home() / "extension" / "mine.dat").string(), &output), 1)
      << "the folder must exist: " << output;
  std::filesystem::create_directories(env.home() / "extension");
  ASSERT_EQ(encrypt(plain.string() + " " + (env.home() / "extension" / "mine.dat").string(), &output), 0) << output;
  EXPECT_NE(output.find("C8 40 14"), std::string::npos) << output;

  DefinitionList list = definitions::load_custom_definitions(env.home(), definitions::kBuiltinDefinitionKey);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Bench Flash");
  EXPECT_EQ(list[0].flash_size, 0x80000u);
  EXPECT_EQ(env.read_file(env.home() / "extension" / "mine.dat").find("Bench"), std::string::npos);
}

TEST_F(EncryptTool, OwnKeyAndRefusals) {
  auto plain = env.write_file("mine.ini", kPlain);
  auto out = env.root() / "mine.dat";
  const std::string key = "000102030405060708090a0b0c0d0e0f1011121314151617";
  std::string output;
  ASSERT_EQ(encrypt(plain.string() + " " + out.string() + " --key " + key, &output), 0) << output;
  std::filesystem::create_directories(env.home() / "extension");
  std::filesystem::copy_file(out, env.home() / "extension" / "mine.dat");
  EXPECT_FALSE(definitions::load_custom_definitions(env.home(), definitions::kBuiltinDefinitionKey)[0].has_usable_id());
  EXPECT_TRUE(
      definitions::load_custom_definitions(env.home(), *definitions::parse_definition_key(key))[0].has_usable_id());

  auto unusable = env.write_file("unusable.ini", "[EXTENSION_TYPE]\nNAME=x\nCUSTOM_FLASH=0\n");
  EXPECT_EQ(encrypt(unusable.string() + " " + out.string(), &output), 1);
  EXPECT_NE(output.find("describes no flash"), std::string::npos) << output;
  EXPECT_EQ(encrypt(plain.string() + " " + out.string() + " --key 1234", &output), 1);
  EXPECT_EQ(encrypt((env.root() / "missing.ini").string() + " " + out.string(), &output), 1);
  EXPECT_NE(output.find("missing.ini"), std::string::npos) << output;
}

}  // namespace
}  // namespace burnbox::flash
