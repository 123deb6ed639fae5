/*
 * Reads the folders of a power supply directory and condenses them into one power status.
 * get_system_power_status walks the root once while add_supply folds each supply into a Survey.
 * The status is derived after the walk, because whether USB counts as a power line depends on
 * batteries that may be listed later. The status fields start out as unknown and are overwritten
 * where the survey supports an answer.
 */
#include "platform/power_status.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/text.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_attribute(const fs::path& supply, const char* name) {
  std::ifstream in(supply / name);
  std::string value;
  if (!in || !std::getline(in, value)) return std::nullopt;
  return trim(value);
}

std::optional<long> read_number(const fs::path& supply, const char* name) {
  std::optional<std::string> text = read_attribute(supply, name);
  if (!text.has_value() || text->empty()) return std::nullopt;
  try {
    size_t used = 0;
    long value = std::stol(*text, &used);
    // Text after the number makes the whole attribute unusable: "87" gives 87, "87%" gives
    // nullopt.
    return used == text->size() ? std::optional<long>(value) : std::nullopt;
  } catch (const std::exception&) {
    // std::stol throws for text without a number and for values outside long; both count as
    // absent.
    return std::nullopt;
  }
}

// The charge of one battery in percent: its capacity, else the ratio of its
// energy or charge counters.
std::optional<long> battery_percent(const fs::path& supply) {
  if (std::optional<long> capacity = read_number(supply, "capacity")) return *capacity;
  for (auto [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    std::optional<long> have = read_number(supply, now);
    std::optional<long> most = read_number(supply, full);
    // The test of the full counter prevents a division by zero. 30000000 of 40000000 gives 75;
    // fractions are cut off.
    if (have.has_value() && most.has_value() && *most > 0) return *have * 100 / *most;
  }
  return std::nullopt;
}

struct Survey {
  bool mains_listed = false;
  bool usb_listed = false;
  bool external_online = false;
  int batteries = 0;
  int batteries_with_charge = 0;
  long percent_sum = 0;
  bool charging = false;
};

void add_supply(const fs::path& supply, Survey& survey) {
  std::string type = read_attribute(supply, "type").value_or("");
  if (read_attribute(supply, "scope").value_or("") == "Device") return;
  if (type == "Mains" || type.starts_with("USB")) {
    (type == "Mains" ? survey.mains_listed : survey.usb_listed) = true;
    if (read_number(supply, "online").value_or(0) == 1) survey.external_online = true;
  } else if (type == "Battery") {
    // A battery without this attribute counts as present; an explicit 0 drops it before it is
    // counted.
    if (read_number(supply, "present").value_or(1) == 0) return;
    ++survey.batteries;
    if (read_attribute(supply, "status").value_or("") == "Charging") survey.charging = true;
    if (std::optional<long> percent = battery_percent(supply)) {
      ++survey.batteries_with_charge;
      // Clamping before summing keeps the average within 0 to 100, so it fits the uint8_t later: a
      // reading of 104 adds 100.
      survey.percent_sum += std::clamp(*percent, 0L, 100L);
    }
  }
}

// The bits add up: 3 % gives low and critical (6), 80 % while charging gives high and charging
// (9), and 50 % on discharge gives 0.
uint8_t battery_flag_for(long percent, bool charging) {
  uint8_t flag = charging ? kBatteryCharging : 0;
  if (percent > 66) flag |= kBatteryHigh;
  if (percent < 33) flag |= kBatteryLow;
  if (percent < 5) flag |= kBatteryCritical;
  return flag;
}

}  // namespace

SystemPowerStatus get_system_power_status(const fs::path& root) {
  Survey survey;
  std::error_code error;
  // With the error_code a root that cannot be opened gives an empty walk instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) add_supply(entry.path(), survey);

  SystemPowerStatus status;
  // USB-C power sources count as the AC line only on a machine that has a
  // battery; a desktop may list idle USB-C ports.
  bool line_known = survey.mains_listed || (survey.usb_listed && survey.batteries > 0);
  if (survey.external_online) {
    status.ac_line_status = kAcOnline;
  } else if (line_known) {
    status.ac_line_status = kAcOffline;
  }
  if (survey.batteries == 0) {
    status.battery_flag = kNoSystemBattery;
  } else if (survey.batteries_with_charge == survey.batteries) {
    // A plain average, not weighted by battery size: 90 and 41 give 65. When one battery of
    // several has no reading, this branch is skipped and flag and percent stay unknown.
    long percent = survey.percent_sum / survey.batteries;
    status.battery_life_percent = static_cast<uint8_t>(percent);
    status.battery_flag = battery_flag_for(percent, survey.charging);
  }
  return status;
}

}  // namespace burnbox::platform
