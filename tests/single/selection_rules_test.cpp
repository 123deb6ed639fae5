/*
 * Three independent rules of the window are tested with plain values and no bench: which
 * configured device set fits a camera, what the machine's power state means for the user, and how
 * the title shows memory use. Each function gets its whole input as arguments, so the cases can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "base/maker_ids.h"
#include "camera/chip_backend_table.h"
#include "config/match_device_set.h"
#include "single/power_check.h"
#include "single/title_text.h"

namespace burnbox::single {
namespace {

using config::CameraFacts;
using config::DeviceSet;

// A chip identity that some backend row names, with that name.
std::pair<uint8_t, std::string> named_chip() {
  // The test needs at least two rows in the table. Taking identity and name from the same row
  // keeps the pair consistent when the table changes.
  const camera::ChipBackend& row = camera::chip_backend_table()[1];
  return {row.chip_identity, std::string(row.name)};
}

TEST(MatchDeviceSet, TakesTheFirstSetThatFitsTheCamera) {
  auto [chip, backend] = named_chip();
  // Set 0 fails because its tofu FF is not the camera's bank layout 0, and set 1 because it wants
  // release 0200 while the camera reports 0100. Set 2 has the right backend name, and its bcd of 0
  // accepts that release, so index 2 is returned before set 3 is considered.
  const std::vector<DeviceSet> sets = {
      {.backend = "N/A", .vid = 0x1B40, .pid = 0xC123, .tofu = 0xFF, .image = "wrong-chip.bin"},
      {.backend = backend, .vid = 0x1B40, .pid = 0xC123, .bcd = 0x0200, .image = "wrong-bcd.bin"},
      {.backend = backend, .vid = 0x1B40, .pid = 0xC123, .bcd = 0, .image = "good.bin"},
      {.backend = backend, .vid = 0x1B40, .pid = 0xC123, .image = "later.bin"}};
  config::DeviceSetMatch match = config::match_device_set(
      sets, CameraFacts{.vid = 0x1B40, .pid = 0xC123, .bcd_device = 0x0100, .chip_identity = chip, .bank_layout = 0});
  EXPECT_TRUE(match.matched);
  EXPECT_EQ(match.index, 2);
  EXPECT_EQ(match.image, "good.bin");
}

TEST(MatchDeviceSet, TofuBootCodeAndEmptyImages) {
  // With "N/A" as backend the set is found through its tofu, which must equal the camera's bank
  // layout, here 0x21. The ids still have to agree: C124 in place of C123 is no match.
  const std::vector<DeviceSet> by_tofu = {
      {.backend = "N/A", .vid = 0x1B40, .pid = 0xC123, .tofu = 0x21, .image = "t.bin"}};
  EXPECT_EQ(config::match_device_set(by_tofu, {.vid = 0x1B40, .pid = 0xC123, .bank_layout = 0x21}).index, 0);
  EXPECT_FALSE(config::match_device_set(by_tofu, {.vid = 0x1B40, .pid = 0xC124, .bank_layout = 0x21}).matched);
  // A controller in its boot code fits by its chip alone.
  EXPECT_EQ(config::match_device_set(by_tofu, {.vid = maker_ids().maker_vid, .pid = 0x0B10, .bank_layout = 0x21}).index,
            0);
  // A fitting set without an image counts as no fit.
  const std::vector<DeviceSet> no_image = {{.backend = "N/A", .vid = 1, .pid = 2, .tofu = 0x21, .image = ""}};
  // The two results differ here: matched is true although index is -1. A caller that needs an
  // image must therefore look at index, not at matched alone.
  config::DeviceSetMatch match = config::match_device_set(no_image, {.vid = 1, .pid = 2, .bank_layout = 0x21});
  EXPECT_TRUE(match.matched);
  EXPECT_EQ(match.index, -1);
}

struct PowerCase {
  platform::SystemPowerStatus status;
  int result;
  size_t boxes;
};

class PowerTable : public ::testing::TestWithParam<PowerCase> {};

// Each failing check adds a text and a later one replaces the result. A notebook without mains at
// 20 % gets two texts but ends with kPowerBatteryLow; the same charge on mains, in the next test,
// gives one text.
TEST_P(PowerTable, LastFailingCheckGivesTheResult) {
  PowerVerdict verdict = check_power_source(GetParam().status);
  EXPECT_EQ(verdict.result, GetParam().result);
  EXPECT_EQ(verdict.texts.size(), GetParam().boxes);
}

// The numbers follow the Windows power status: line status 1 is mains and 0 is battery, flag 128
// means no battery, and 255 means unknown for both the flag and the percentage.
INSTANTIATE_TEST_SUITE_P(
    Machines, PowerTable,
    ::testing::Values(
        // A desktop on mains without a battery: the unknown charge and the
        // missing battery are both reported.
        PowerCase{{.ac_line_status = 1, .battery_flag = 128, .battery_life_percent = 255}, kPowerNoBattery, 2},
        // A notebook on battery at 20 %.
        PowerCase{{.ac_line_status = 0, .battery_flag = 2, .battery_life_percent = 20}, kPowerBatteryLow, 2},
        PowerCase{{.ac_line_status = 1, .battery_flag = 1, .battery_life_percent = 90}, kPowerOk, 0},
        PowerCase{
            {.ac_line_status = 1, .battery_flag = 255, .battery_life_percent = 50}, kPowerBatteryStatusUnknown, 1}));

TEST(PowerCheck, TextsAreFormattedOnce) {
  PowerVerdict verdict = check_power_source({.ac_line_status = 1, .battery_flag = 2, .battery_life_percent = 20});
  ASSERT_EQ(verdict.texts.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the text
  // and leaves its remainder free.
  EXPECT_EQ(verdict.texts[0].rfind("System battery power is less than 25% (Charge Percentage = 20% ).", 0), 0u);
  // A doubled percent sign would be a printf escape that was never formatted.
  EXPECT_EQ(verdict.texts[0].find("%%"), std::string::npos);
}

TEST(Title, ShowsTheWorkingSetInGroupedKilobytes) {
  EXPECT_EQ(group_thousands(12345), "12,345");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000000), "1,000,000");
  // Bytes are divided by 1024 and the fraction is dropped: 1234567 / 1024 is about 1205.6 and
  // shows as 1,205, not 1,206.
  EXPECT_EQ(window_title(false, false, 1234567), "USB Burnbox Tool v2.0.3.3c [1,205 KB]");
  EXPECT_EQ(window_title(true, true, 2048), "USB Pyrobox / Rework Tool v2.0.3.3c [2 KB]");
}

}  // namespace
}  // namespace burnbox::single
