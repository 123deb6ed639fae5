/*
 * Checks how a chip identity byte leads to a family, a chip-select hold value and a backend name
 * match. The decision tests run row by row on a fresh fake unit and channel, so marks set for one
 * row cannot reach the next. The table tests address chip_backend_table() by row position, so
 * inserting or moving rows there means updating the runs and indexes here.
 */
#include "camera/family_decision.h"

#include <gtest/gtest.h>

#include <cctype>

#include "camera/chip_backend_table.h"
#include "fake_xu.h"

namespace burnbox::camera {
namespace {

// Identity 0xA5 is accepted for both kI and kL, because the high nibble alone cannot tell them
// apart; decide_family needs a register for that. The kO request refuses 0x1F here, although the
// decision test below assigns 0x1F to kO.
TEST(FamilyDecisionTest, RequestsAcceptChipsByHighNibble) {
  struct Case {
    FamilyCode wanted;
    uint8_t identity;
    bool accepted;
  } cases[] = {
      {camera::FamilyCode::kAny, 0xE3, true},        {camera::FamilyCode::kK, 0xE3, false},
      {camera::FamilyCode::kK, 0xC5, true},          {camera::FamilyCode::kI, 0xA5, true},
      {camera::FamilyCode::kL, 0xA5, true},          {camera::FamilyCode::kF, 0x61, true},
      {camera::FamilyCode::kF, 0x91, false},         {camera::FamilyCode::kG, 0x91, true},
      {camera::FamilyCode::kH, 0x80, true},          {camera::FamilyCode::kJ, 0xB6, true},
      {camera::FamilyCode::kM, 0xD2, true},          {camera::FamilyCode::kN, 0x07, true},
      {camera::FamilyCode::kN, 0x1F, false},         {camera::FamilyCode::kO, 0x1F, false},
      {camera::FamilyCode::kUndecided, 0x00, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepts_chip(c.wanted, c.identity), c.accepted) << c.wanted << " " << int(c.identity);
  }
}

struct DecisionCase {
  uint8_t identity;
  uint8_t l_mark;       // register 0x20D0
  bool o_signature;     // registers 0x041B, 0x04D2
  uint32_t probe_size;  // selector 17, 0 for none
  FamilyCode family;
  uint8_t cs_hold_value;
};

// The two 0xA5 rows differ only in the mark: 0x10 gives kL, 0x11 gives kI. Low identities are not
// one block either: 0x06 and 0x0E give kN, while 0x07 stays undecided and keeps the preset hold
// value 1.
TEST(FamilyDecisionTest, DecidesFamilyAndChipSelect) {
  // Channels start with chip-select 1 here, so "unchanged" shows.
  const DecisionCase cases[] = {
      {0x61, 0, false, 0, camera::FamilyCode::kF, 2},         {0x95, 0, false, 0, camera::FamilyCode::kG, 2},
      {0x80, 0, false, 0, camera::FamilyCode::kH, 0},         {0xA5, 0x10, false, 0, camera::FamilyCode::kL, 0},
      {0xA5, 0x11, false, 0, camera::FamilyCode::kI, 0},      {0xB6, 0, false, 0, camera::FamilyCode::kJ, 0},
      {0xC5, 0, false, 0, camera::FamilyCode::kK, 0},         {0xE3, 0, false, 0, camera::FamilyCode::kK, 0},
      {0xD2, 0, false, 0, camera::FamilyCode::kM, 0},         {0x00, 0, false, 0, camera::FamilyCode::kN, 0},
      {0x0E, 0, false, 0, camera::FamilyCode::kN, 0},         {0x0F, 0, false, 0, camera::FamilyCode::kN, 0},
      {0x06, 0, false, 0, camera::FamilyCode::kN, 0},         {0x24, 0, false, 0, camera::FamilyCode::kN, 0},
      {0x07, 0, false, 0, camera::FamilyCode::kUndecided, 1}, {0x1F, 0, false, 0, camera::FamilyCode::kO, 1},
      {0xC5, 0, false, 4, camera::FamilyCode::kO, 0},         {0xC5, 0, false, 2, camera::FamilyCode::kK, 0},
      {0x61, 0, true, 0, camera::FamilyCode::kO, 2},
  };
  for (const DecisionCase& c : cases) {
    auto xu = std::make_shared<testing::FakeXu>();
    xu->registers[0x20D0] = c.l_mark;
    // With both signature registers set, 0x61 becomes kO instead of kF, yet the hold value is
    // still the 2 that the plain 0x61 row gets.
    if (c.o_signature) {
      xu->registers[0x041B] = 0x0D;
      xu->registers[0x04D2] = 0x08;
    }
    // The fake has no size for selector 17 by default, so a 0 here makes the probe fail. For 0xC5
    // a size of 4 turns kK into kO, while a size of 2 changes nothing.
    if (c.probe_size != 0) xu->sizes[17] = c.probe_size;
    ExtensionUnitChannel channel;
    channel.ks_control = std::make_shared<testing::FakeKsControl>(xu, 2);
    channel.node_id = 2;
    channel.transport = XuTransport::kKs;
    channel.cs_hold_value = 1;
    decide_family(c.identity, channel);
    EXPECT_EQ(channel.family, c.family) << int(c.identity);
    EXPECT_EQ(channel.cs_hold_value, c.cs_hold_value) << int(c.identity);
  }
}

// No transport is set, so the mark that separates kL from kI cannot be read and 0xA5 falls to kI.
TEST(FamilyDecisionTest, UnboundChannelDecidesFromTheIdentityAlone) {
  ExtensionUnitChannel channel;
  decide_family(0xA5, channel);
  EXPECT_EQ(camera::letter(channel.family), 'i');
}

TEST(ChipBackendTableTest, HoldsTheKnownRunsOfIdentities) {
  auto table = chip_backend_table();
  ASSERT_EQ(table.size(), 101u);
  EXPECT_EQ(table[0].chip_identity, 0x78);
  // Together with row 0 the runs cover 70 rows (1+10+3+13+27+7+2+4+3), which leaves rows 70 to 100
  // for 0xFD. An identity may have more than one run, as 0xC5 does.
  const std::pair<uint8_t, int> runs[] = {{0xA8, 10}, {0xB6, 3}, {0xC5, 13}, {0xC9, 27},
                                          {0xD2, 7},  {0x80, 2}, {0x0F, 4},  {0xC5, 3}};
  size_t row = 1;
  for (auto [identity, count] : runs) {
    for (int i = 0; i < count; ++i, ++row) EXPECT_EQ(table[row].chip_identity, identity) << row;
  }
  for (; row < table.size(); ++row) EXPECT_EQ(table[row].chip_identity, 0xFD) << row;
}

TEST(ChipBackendTableTest, MatchesNameWithoutCaseAndOnlyWithItsIdentity) {
  // Row 30 lies inside the 0xC9 run, which spans rows 27 to 53; the assertion below stops the test
  // if the table shifts.
  const ChipBackend& row = chip_backend_table()[30];
  ASSERT_EQ(row.chip_identity, 0xC9);
  std::string lower(row.name);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(backend_matches_chip(0xC9, lower));
  EXPECT_FALSE(backend_matches_chip(0xD2, row.name));
  EXPECT_FALSE(backend_matches_chip(0xC9, ""));
  EXPECT_FALSE(backend_matches_chip(0xC9, "no such chip"));
}

TEST(ChipBackendTableTest, NameInTwoRowsMatchesBothIdentities) {
  auto table = chip_backend_table();
  // Row 67 opens the second 0xC5 run, and its name also stands in a 0xC9 row. A lookup that
  // stopped at the first row with that name would fail one of the two checks.
  const ChipBackend& late = table[67];
  ASSERT_EQ(late.chip_identity, 0xC5);
  EXPECT_TRUE(backend_matches_chip(0xC5, late.name));
  EXPECT_TRUE(backend_matches_chip(0xC9, late.name));
}

}  // namespace
}  // namespace burnbox::camera
