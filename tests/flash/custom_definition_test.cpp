#include "definitions/custom_definition.h"

#include <gtest/gtest.h>

#include <random>

#include "definitions/definition_cipher.h"

namespace burnbox::flash {
namespace {

// Lines end in CR LF here and in a bare LF in the cases further down; the parser takes both. The
// manufacturer is in lower case to show that hex digits may be.
const char* const kDefinition =
    "[EXTENSION_TYPE]\r\n"
    "NAME=My Flash 4M\r\n"
    "CUSTOM_FLASH=1\r\n"
    "[FLASH_ID]\r\n"
    "MANU_ID=c8\r\n"
    "INSTRUCTION=40\r\n"
    "DEVICE_ID=14\r\n"
    "[FLASH_COMMAND]\r\n"
    "READ=0B\r\nFAST_READ=0B\r\nRDSR=05\r\nWREN=06\r\nWRDI=04\r\nSECTOR_ERASE=20\r\nBLOCK_ERASE=52\r\n"
    "CHIP_ERASE=60\r\nPAGE_PROGRAM=02\r\nAAI_PROGRAM=FF\r\nEWSR=FF\r\nWRSR=01\r\nPP32=02\r\n"
    "[OTHERS]\r\n"
    "REGISTER_STATUS_COUNT=2\r\n"
    "FLASH_SIZE=80000\r\n";

TEST(ParseCustomDefinition, ReadsEveryKey) {
  CustomDefinition definition = definitions::parse_custom_definition(kDefinition);
  EXPECT_EQ(definition.name, "My Flash 4M");
  EXPECT_EQ(definition.id, (FlashId{0xC8, 0x40, 0x14}));
  EXPECT_EQ(definition.commands,
            (CommandTable{0x0B, 0x0B, 0x05, 0x06, 0x04, 0x20, 0x52, 0x60, 0x02, 0xFF, 0xFF, 0x01, 0x02}));
  EXPECT_EQ(definition.register_status_count, 2);
  EXPECT_EQ(definition.flash_size, 0x80000u);
}

TEST(ParseCustomDefinition, DefaultsAndMalformedValues) {
  struct Case {
    const char* text;
    FlashId id;
    uint8_t read;
    uint32_t size;
  };
  const Case cases[] = {
      // Not usable: the name only, the unknown ID.
      {"[EXTENSION_TYPE]\nCUSTOM_FLASH=0\n[FLASH_ID]\nMANU_ID=C2\n", kUnknownFlashId, 0, 0x20000},
      {"[FLASH_ID]\nMANU_ID=C2\n", kUnknownFlashId, 0, 0x20000},
      // Missing keys take their defaults.
      {"[extension_type]\ncustom_flash=1abc\n", {0x30, 0x64, 0x78}, 0, 0x20000},
      // Values keep the low byte of the definition rule: "FFF" is read as
      // "FF" (three characters at most), "1 2" is 0x102, "G1" flags 0x10001.
      {"[EXTENSION_TYPE]\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=FFF\nINSTRUCTION=1 2\nDEVICE_ID=G1\n"
       "[FLASH_COMMAND]\nREAD=\"0B\"\n[OTHERS]\nFLASH_SIZE=1000000\n",
       {0xFF, 0x02, 0x01},
       0x0B,
       0x1000000},
      {"[EXTENSION_TYPE]\nCUSTOM_FLASH=1\n[OTHERS]\nFLASH_SIZE=12345678\n", {0x30, 0x64, 0x78}, 0, 0x1234567},
      {"[EXTENSION_TYPE]\nCUSTOM_FLASH=1\n[OTHERS]\nFLASH_SIZE=xyz\n", {0x30, 0x64, 0x78}, 0, 0x10001},
  };
  for (const Case& c : cases) {
    CustomDefinition definition = definitions::parse_custom_definition(c.text);
    EXPECT_EQ(definition.id, c.id) << c.text;
    EXPECT_EQ(definition.commands[READ], c.read) << c.text;
    EXPECT_EQ(definition.flash_size, c.size) << c.text;
  }
  EXPECT_EQ(definitions::parse_custom_definition("").name, "Unknown Flash");
  EXPECT_EQ(definitions::parse_custom_definition("[EXTENSION_TYPE]\nNAME=" + std::string(300, 'n')).name,
            std::string(259, 'n'));
}

TEST(ParseCustomDefinition, TextThatIsNoTextGivesTheDefaults) {
  // The zero filler after the text ends it; a line of undecipherable bytes
  // is no key.
  std::string filled = std::string(kDefinition) + std::string(7, '\0') + "\n[FLASH_ID]\nMANU_ID=EF\n";
  EXPECT_EQ(definitions::parse_custom_definition(filled).id, (FlashId{0xC8, 0x40, 0x14}));
  std::string binary = "[EXTENSION_TYPE]\nCUSTOM_FLASH=1\n[FLASH_ID]\nMANU_ID=C8\x01\x9c\nINSTRUCTION=\xff\xfe\n";
  CustomDefinition definition = definitions::parse_custom_definition(binary);
  EXPECT_EQ(definition.id, (FlashId{0x30, 0x64, 0x78}));

  // Whatever a wrong key or a damaged file decrypts to parses without a crash.
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(random() % 600);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    CustomDefinition garbage = definitions::parse_custom_definition(
        definitions::decrypt_definition(bytes, definitions::kBuiltinDefinitionKey));
    EXPECT_FALSE(garbage.has_usable_id());
  }
}

TEST(FindCustomDefinition, FirstMatchWins) {
  DefinitionList list(3);
  list[0].id = {1, 2, 3};
  list[1].id = {4, 5, 6};
  list[1].name = "first";
  list[2].id = {4, 5, 6};
  list[2].name = "second";
  // The assertion must come first, because the next line dereferences the result.
  ASSERT_NE(find_custom_definition({4, 5, 6}, list), nullptr);
  EXPECT_EQ(find_custom_definition({4, 5, 6}, list)->name, "first");
  EXPECT_EQ(find_custom_definition({7, 8, 9}, list), nullptr);
  EXPECT_EQ(find_custom_definition({7, 8, 9}, DefinitionList{}), nullptr);
}

}  // namespace
}  // namespace burnbox::flash
