#pragma once

#include <cstdint>
#include <filesystem>

// The computer's power source and system battery, in the terms of
// GetSystemPowerStatus, read from the kernel's power supply class. A firmware
// update must not be cut off by a power loss, so unknown stays unknown: a
// machine that lists no mains supply reports the AC line status as unknown
// rather than online.
namespace burnbox::platform {

inline constexpr uint8_t kAcOffline = 0;
inline constexpr uint8_t kAcOnline = 1;
inline constexpr uint8_t kPowerUnknown = 255;  // AC line, battery flag or percent

// Battery flag bits.
inline constexpr uint8_t kBatteryHigh = 1;      // more than 66 %
inline constexpr uint8_t kBatteryLow = 2;       // less than 33 %
inline constexpr uint8_t kBatteryCritical = 4;  // less than 5 %
inline constexpr uint8_t kBatteryCharging = 8;
inline constexpr uint8_t kNoSystemBattery = 128;

struct SystemPowerStatus {
  uint8_t ac_line_status = kPowerUnknown;
  uint8_t battery_flag = kPowerUnknown;
  uint8_t battery_life_percent = kPowerUnknown;
};

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";

// Reads the supplies under `root` (one folder per supply with "type",
// "online", "present", "capacity", "status", "scope"). Supplies of devices
// (the battery of a wireless mouse) are not the system's.
#ifdef _WIN32
// GetSystemPowerStatus itself.
SystemPowerStatus get_system_power_status();
SystemPowerStatus get_system_power_status(const std::filesystem::path& root);
#else
SystemPowerStatus get_system_power_status(const std::filesystem::path& root = kPowerSupplyRoot);
#endif

}  // namespace burnbox::platform
