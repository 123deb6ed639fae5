/*
 * Builds a small folder tree for each case, with one folder per power supply and one file per
 * attribute, and checks the AC line state, battery flag and percentage that
 * get_system_power_status derives from it. The root folder is an argument, so these results do not
 * depend on the supplies of the machine running the tests. Numbered roots keep the supplies of one
 * case from leaking into the next.
 */
#include "platform/power_status.h"

#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace burnbox::platform {
namespace {

using testing::EnvTest;
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Supply {
  std::string name;
  Attributes attributes;
};

struct PowerCase {
  const char* machine;
  std::vector<Supply> supplies;
  SystemPowerStatus expected;
};

const Supply kMainsOn{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kMainsOff{"AC", {{"type", "Mains"}, {"online", "0"}}};
// An idle USB-C supply does not prove the machine is off mains: alone it leaves the AC state
// unknown, and only next to a discharging battery does the result become offline.
const Supply kIdleUsbC{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "0"}}};
// Its scope of Device marks a battery that powers a peripheral, so its 3 percent must not be
// reported as the machine's own charge.
const Supply kMouse{"hid-mouse-battery", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "3"}}};

Supply battery(const std::string& capacity, const std::string& status) {
  return {"BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", capacity}, {"status", status}}};
}

TEST_F(EnvTest, PowerStatusReadsSuppliesLikeTheSystemCall) {
  // The charge decides the level flags: 80 sets high, 50 sets none, 20 sets low, and 3 sets low
  // and critical together. Where no capacity is given, the percentage comes from the counters:
  // 30000 / 60000 gives 50.
  const PowerCase cases[] = {
      {"desktop listing nothing", {}, {kPowerUnknown, kNoSystemBattery, kPowerUnknown}},
      {"desktop with mouse and idle USB-C", {kMouse, kIdleUsbC}, {kPowerUnknown, kNoSystemBattery, kPowerUnknown}},
      {"desktop on mains", {kMainsOn}, {kAcOnline, kNoSystemBattery, kPowerUnknown}},
      {"notebook charging", {kMainsOn, battery("80", "Charging")}, {kAcOnline, kBatteryHigh | kBatteryCharging, 80}},
      {"notebook on battery", {kMainsOff, battery("20", "Discharging")}, {kAcOffline, kBatteryLow, 20}},
      {"notebook nearly empty", {kMainsOff, battery("3", "Discharging")}, {0, kBatteryLow | kBatteryCritical, 3}},
      {"notebook unplugged from USB-C", {kIdleUsbC, battery("50", "Discharging")}, {kAcOffline, 0, 50}},
      {"battery by energy counters",
       {kMainsOn, {"BAT1", {{"type", "Battery"}, {"energy_now", "30000"}, {"energy_full", "60000"}}}},
       {kAcOnline, 0, 50}},
      {"battery bay empty",
       {kMainsOn, {"BAT0", {{"type", "Battery"}, {"present", "0"}}}},
       {kAcOnline, kNoSystemBattery, kPowerUnknown}},
      {"battery without charge figures",
       {kMainsOn, {"BAT0", {{"type", "Battery"}, {"capacity", "n/a"}}}},
       {kAcOnline, kPowerUnknown, kPowerUnknown}},
  };
  int n = 0;
  for (const PowerCase& c : cases) {
    std::filesystem::path root = env.root() / ("power" + std::to_string(n++));
    std::filesystem::create_directories(root);
    for (const Supply& supply : c.supplies) {
      for (const auto& [name, value] : supply.attributes)
        env.write_file(root.filename() / supply.name / name, value + "\n");
    }
    SystemPowerStatus status = get_system_power_status(root);
    EXPECT_EQ(status.ac_line_status, c.expected.ac_line_status) << c.machine;
    EXPECT_EQ(status.battery_flag, c.expected.battery_flag) << c.machine;
    EXPECT_EQ(status.battery_life_percent, c.expected.battery_life_percent) << c.machine;
  }
  // A root that does not exist must read as a machine without a battery, not as an error.
  SystemPowerStatus missing = get_system_power_status(env.root() / "no-such-root");
  EXPECT_EQ(missing.battery_flag, kNoSystemBattery);
}

}  // namespace
}  // namespace burnbox::platform
