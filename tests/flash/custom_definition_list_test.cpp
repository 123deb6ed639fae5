#include "definitions/custom_definition_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "flash/engine_state.h"
#include "support/test_env.h"

namespace burnbox::flash {
namespace {

namespace fs = std::filesystem;

// Only the name and the manufacturer vary, so a test can tell the entries apart by either.
std::string definition_text(const std::string& name, const std::string& manufacturer) {
  return "[EXTENSION_TYPE]\nNAME=" + name + "\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=" + manufacturer +
         "\nINSTRUCTION=40\nDEVICE_ID=14\n[OTHERS]\nFLASH_SIZE=40000\n";
}

class DefinitionFolder : public burnbox::testing::EnvTest {
 protected:
  void add(const std::string& file, const std::string& text,
           const definitions::DefinitionKey& key = definitions::kBuiltinDefinitionKey) {
    env.write_file(fs::path("home/extension") / file, definitions::encrypt_definition(text, key));
  }
};

TEST_F(DefinitionFolder, MissingFolderIsAnEmptyList) {
  EXPECT_TRUE(definitions::load_custom_definitions(env.home(), definitions::kBuiltinDefinitionKey).empty());
}

TEST_F(DefinitionFolder, ReadsEncryptedDefinitionsInNameOrder) {
  add("b.dat", definition_text("Second", "C2"));
  add("a.dat", definition_text("First", "C8"));
  add("c.data", definition_text("Third", "EF"));
  add(".hidden.dat", definition_text("Hidden", "01"));
  add("plain.ini", definition_text("Plain", "02"));
  add(".dat", definition_text("No name", "03"));
  add("wrong-key.dat", definition_text("Wrong key", "04"), definitions::DefinitionKey{});
  env.write_file("home/extension/junk.dat", "not a definition at all, nor a multiple of sixteen");
  fs::create_directories(env.home() / "extension" / "dir.dat");
#ifndef _WIN32
  ::mkfifo((env.home() / "extension" / "pipe.dat").c_str(), 0600);
#endif

  DefinitionList list = definitions::load_custom_definitions(env.home(), definitions::kBuiltinDefinitionKey);
  std::vector<std::string> names;
  for (const CustomDefinition& definition : list) names.push_back(definition.name);
  // Undecipherable files are read as definitions of no flash.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(names[0], "First");
  EXPECT_EQ(names[1], "Second");
  EXPECT_EQ(names[2], "Third");
  EXPECT_EQ(list[0].id, (FlashId{0xC8, 0x40, 0x14}));
  EXPECT_EQ(list[0].flash_size, 0x40000u);
  EXPECT_EQ(list[0].source, env.home() / "extension" / "a.dat");
  for (size_t i = 3; i < list.size(); ++i) EXPECT_FALSE(list[i].has_usable_id()) << list[i].source;
}

TEST_F(DefinitionFolder, EngineListIsReadOnceWithTheEnginesKey) {
  definitions::DefinitionKey own{};
  own[0] = 0x42;
  add("mine.dat", definition_text("Mine", "C8"), own);
  EngineState state;
  state.load_own_definitions = definitions::station_definitions(own);
  const DefinitionList& list = definitions_for(state, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Mine");
  add("later.dat", definition_text("Later", "C2"), own);
  EXPECT_EQ(definitions_for(state, nullptr).size(), 1u) << "not refreshed";
  DefinitionList given;
  EXPECT_TRUE(definitions_for(state, &given).empty());
}

}  // namespace
}  // namespace burnbox::flash
