#include "base/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace burnbox {
namespace {

struct HexCase {
  std::string text;
  uint32_t settings;
  uint32_t definition;
};

// The two readers disagree on purpose: the settings rule stops at the first
// non-digit, the definition rule flags it.
TEST(HexReaders, FollowTheirOwnRules) {
  const HexCase cases[] = {
      {"C2", 0xC2, 0xC2},
      {"c2", 0xC2, 0xC2},
      {"0x1A", 0x1A, 0x10001},
      {"0X1a", 0x1A, 0x10001},
      {"1 2", 0x1, 0x102},
      {"G1", 0x0, 0x10001},
      {"12G", 0x12, 0x10001},
      {"", 0x0, 0x0},
      {"0x", 0x0, 0x10001},
      {std::string(21, '1'), 0x11111111, 0x10000},
      {std::string(20, '0'), 0x0, 0x0},
      {std::string("1\0", 2), 0x1, 0x10},
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(settings_hex(c.text), c.settings) << '"' << c.text << '"';
    EXPECT_EQ(parse_hex(c.text), c.definition) << '"' << c.text << '"';
  }
}

TEST(HexReaders, SettingsValuesAreThirtyTwoBits) {
  EXPECT_EQ(settings_hex("123456789"), 0x23456789u);
  EXPECT_EQ(settings_hex("ffffffff"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace burnbox
