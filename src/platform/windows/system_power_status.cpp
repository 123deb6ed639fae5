#include <windows.h>

#include "platform/power_status.h"

namespace burnbox::platform {

SystemPowerStatus get_system_power_status() {
  SYSTEM_POWER_STATUS status{};
  if (!::GetSystemPowerStatus(&status)) return {};
  return {status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent};
}

}  // namespace burnbox::platform
