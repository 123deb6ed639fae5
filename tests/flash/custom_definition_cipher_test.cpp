#include <gtest/gtest.h>

#include "base/text.h"
#include "definitions/definition_cipher.h"
#include "support/test_env.h"

namespace burnbox::flash {
namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(DefinitionCipher, IsAes192WithAZeroChainingStart) {
  // The published AES-192 example: with a zero initialisation vector the
  // first chained block is the plain block cipher.
  definitions::DefinitionKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  const uint8_t plain[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  const uint8_t expected[] = {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0,
                              0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91};
  std::string cipher = definitions::encrypt_definition({reinterpret_cast<const char*>(plain), sizeof plain}, key);
  EXPECT_EQ(bytes_of(cipher), std::vector<uint8_t>(expected, expected + 16));
  EXPECT_EQ(definitions::decrypt_definition(bytes_of(cipher), key),
            std::string(reinterpret_cast<const char*>(plain), 16));
}

TEST(DefinitionCipher, RoundsUpToWholeBlocks) {
  std::string text = "[EXTENSION_TYPE]\nCUSTOM_FLASH=1\n";  // 32 bytes
  std::string cipher = definitions::encrypt_definition(text + "X", definitions::kBuiltinDefinitionKey);
  EXPECT_EQ(cipher.size(), 48u);
  std::vector<uint8_t> truncated(cipher.begin(), cipher.begin() + 33);
  std::string plain = definitions::decrypt_definition(truncated, definitions::kBuiltinDefinitionKey);
  EXPECT_EQ(plain.size(), 48u);
  EXPECT_EQ(plain.substr(0, 32), text) << "the whole blocks before the cut decrypt as they were";
  EXPECT_TRUE(definitions::decrypt_definition({}, definitions::kBuiltinDefinitionKey).empty());
}

TEST(DefinitionKeyText, Needs48HexDigits) {
  std::string hex;
  for (uint8_t b : definitions::kBuiltinDefinitionKey) hex += format("%02x ", b);
  EXPECT_EQ(definitions::parse_definition_key(hex), definitions::kBuiltinDefinitionKey);
  EXPECT_EQ(definitions::parse_definition_key(hex.substr(0, hex.size() - 4)), std::nullopt);
  EXPECT_EQ(definitions::parse_definition_key(hex + "00"), std::nullopt);
  EXPECT_EQ(definitions::parse_definition_key(std::string(47, '0') + "g"), std::nullopt);
}

TEST(DefinitionCipher, FilesTooLargeOrUnreadableAreNotRead) {
  burnbox::testing::TestEnv env;
  EXPECT_EQ(definitions::decrypt_definition_file(env.root() / "missing.dat", definitions::kBuiltinDefinitionKey),
            std::nullopt);
  EXPECT_EQ(definitions::decrypt_definition_file(env.root(), definitions::kBuiltinDefinitionKey), std::nullopt);
  auto big = env.write_file("big.dat", std::string(definitions::kMaxDefinitionFileSize + 1, 'x'));
  EXPECT_EQ(definitions::decrypt_definition_file(big, definitions::kBuiltinDefinitionKey), std::nullopt);
  auto small = env.write_file("small.dat", definitions::encrypt_definition("abc", definitions::kBuiltinDefinitionKey));
  EXPECT_EQ(definitions::decrypt_definition_file(small, definitions::kBuiltinDefinitionKey),
            std::string("abc") + std::string(13, '\0'));
}

}  // namespace
}  // namespace burnbox::flash
