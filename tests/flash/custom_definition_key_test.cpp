#include <gtest/gtest.h>

#include "definitions/definition_cipher.h"

namespace burnbox::flash {
namespace {

// A station names its own key in the settings; an empty setting keeps ours,
// and a malformed one is refused so the caller can say so.
TEST(DefinitionKeySetting, EmptyKeepsTheBuiltInKeyAndMalformedIsRefused) {
  EXPECT_EQ(definitions::definition_key_from_setting(""), definitions::kBuiltinDefinitionKey);
  EXPECT_EQ(definitions::definition_key_from_setting("  "), definitions::kBuiltinDefinitionKey);
  std::optional<definitions::DefinitionKey> own = definitions::definition_key_from_setting(std::string(48, 'a'));
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ((*own)[0], 0xAA);
  EXPECT_FALSE(definitions::definition_key_from_setting("123").has_value());
  EXPECT_FALSE(definitions::definition_key_from_setting(std::string(48, 'g')).has_value());
}

}  // namespace
}  // namespace burnbox::flash
