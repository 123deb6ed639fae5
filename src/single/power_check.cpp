/*
 * Turns a power status reading into a result code and the messages to show. The checks run
 * independently, so one reading can add several messages, and with no finding the verdict keeps
 * kPowerOk and an empty list.
 */
#include "single/power_check.h"

#include "base/text.h"

namespace burnbox::single {
namespace {

constexpr const char* kInorderToProceed =
    "Inorder to proceed to firmware update, make sure that a working system battery with at least 25% battery charge "
    "is installed in the system.";

// Overwrites the code but keeps earlier texts: AC offline at 20% charge sets 99, then 33, and
// leaves two messages with result 33.
void add(PowerVerdict& verdict, int result, std::string text) {
  verdict.result = result;
  verdict.texts.push_back(std::move(text));
}

}  // namespace

PowerVerdict check_power_source(const platform::SystemPowerStatus& status) {
  PowerVerdict verdict;
  if (status.ac_line_status == platform::kAcOffline) {
    add(verdict, kPowerAcOffline,
        "This process requires power to avoid an accidental power-off during an update.\nConnect the AC adapter to "
        "the system.");
  }
  // Exactly 25 passes; 24 is reported as low. The low and unknown percentage messages exclude each
  // other.
  if (status.battery_life_percent < 25) {
    add(verdict, kPowerBatteryLow,
        format("System battery power is less than 25%% (Charge Percentage = %d%% ).\n %s", status.battery_life_percent,
               kInorderToProceed));
  } else if (status.battery_life_percent == platform::kPowerUnknown) {
    add(verdict, kPowerBatteryPercentUnknown,
        std::string("System battery power percentage value is unknown.\n") + kInorderToProceed);
  }
  if (status.battery_flag == platform::kPowerUnknown) {
    add(verdict, kPowerBatteryStatusUnknown, std::string("System battery status is unknown.\n") + kInorderToProceed);
  }
  if (status.battery_flag == platform::kNoSystemBattery) {
    add(verdict, kPowerNoBattery, std::string("System battery is not installed in the system.\n") + kInorderToProceed);
  }
  return verdict;
}

}  // namespace burnbox::single
