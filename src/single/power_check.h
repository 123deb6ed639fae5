#pragma once

#include <string>
#include <vector>

#include "platform/power_status.h"

// The power-source check a program driving the tool can ask for before an
// update: a firmware update must not be cut off by a power loss.
namespace burnbox::single {

inline constexpr int kPowerOk = 0;
inline constexpr int kPowerAcOffline = 99;
inline constexpr int kPowerBatteryLow = 33;
inline constexpr int kPowerBatteryPercentUnknown = 34;
inline constexpr int kPowerBatteryStatusUnknown = 129;
inline constexpr int kPowerNoBattery = 128;

struct PowerVerdict {
  int result = kPowerOk;           // the last code set wins
  std::vector<std::string> texts;  // one message box each, in order
};

// The checks in their order; the caller decides whether the boxes show.
PowerVerdict check_power_source(const platform::SystemPowerStatus& status);

}  // namespace burnbox::single
