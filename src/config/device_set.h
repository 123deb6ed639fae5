#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The device sets of the settings file's [DEVICE] section: which cameras may
// be programmed, with which image and which new ids.
namespace burnbox::config {

struct DeviceSet {
  std::string backend;  // name in the chip backend table; "N/A" matches no chip
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint16_t bcd = 0;      // 0 accepts any bcdDevice
  uint8_t rev = 0x38;    // kept with the set, used by no matching
  uint8_t tofu = 0xFF;   // compared with chip register 0x2051; 0xFF never matches by this byte
  std::string image;     // image file of the set
  uint16_t new_vid = 0;  // 0 keeps the image's
  uint16_t new_pid = 0;
  uint16_t new_bcd = 0;
};

// Longest backend or image name a set keeps.
inline constexpr size_t kDeviceSetNameChars = 259;

// Buffer of the hex keys: the single-camera window reads them into 520
// characters, the multi-camera window into 20. Well-formed values read alike.
inline constexpr size_t kSingleWindowHexChars = 520;
inline constexpr size_t kMultiWindowHexChars = 20;

// The most device sets a station reads: far more than a line configures,
// and few enough that a mistyped "DeviceSetCount" (2147483647) costs no
// time or memory.
inline constexpr int kMaxDeviceSets = 1000;

// "DeviceSetCount" as far as it is read: at most kMaxDeviceSets.
int bounded_device_set_count(int count);
// The log line that says a count was cut to kMaxDeviceSets; empty when it
// was not.
std::string device_set_count_notice(int count);

// Reads sets 1 to `count`, at most kMaxDeviceSets (none when count < 1). `default_image` is the
// [SETTING] "BIN" value, the image of a set without "BIN_%d".
std::vector<DeviceSet> load_device_sets(const std::filesystem::path& file, int count, const std::string& default_image,
                                        size_t hex_chars);

}  // namespace burnbox::config
