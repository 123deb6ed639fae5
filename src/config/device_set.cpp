/*
 * Reads the numbered device sets from the settings file into a vector, in order from set 1. The
 * count is bounded first, then each set is built key by key through read_device_text, with hex
 * values parsed from that text. Nothing is kept between calls.
 */
#include "config/device_set.h"

#include <algorithm>

#include "base/text.h"
#include "config/settings_access.h"
#include "config/settings_cache.h"
#include "config/settings_keys.h"

namespace burnbox::config {

namespace {

// The default is text too and takes the same path through the parser as a value from the file.
uint32_t read_device_hex(const std::filesystem::path& file, const DeviceKey& key, int n, size_t chars) {
  return parse_settings_hex(read_device_text(file, key, n, key.window_default, chars));
}

// At most kDeviceSetNameChars characters (not bytes: a UTF-8 sequence stays whole).
std::string keep_name(std::string name) {
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    bool starts_character = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
    // The cut falls on the first byte of the character after the last one kept, so the name may
    // hold more bytes than kDeviceSetNameChars.
    if (starts_character && chars++ == kDeviceSetNameChars) {
      name.resize(i);
      break;
    }
  }
  return name;
}

}  // namespace

// Bounds only from above; zero and negative counts pass through and make the loader read no sets.
int bounded_device_set_count(int count) { return std::min(count, kMaxDeviceSets); }

std::string device_set_count_notice(int count) {
  if (count <= kMaxDeviceSets) return {};
  return format("DeviceSetCount=%d: only device sets 1 to %d are read (the most the device-set list holds).\r\n", count,
                kMaxDeviceSets);
}

std::vector<DeviceSet> load_device_sets(const std::filesystem::path& file, int count, const std::string& default_image,
                                        size_t hex_chars) {
  using namespace device_keys;
  const SettingsCache burst(file);
  std::vector<DeviceSet> sets;
  count = bounded_device_set_count(count);
  // A negative count converted to size_t would become a huge reservation, hence the lower bound of
  // 0.
  sets.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int n = 1; n <= count; ++n) {
    DeviceSet set;
    // The casts keep the low bits of a value too wide for its field: 0x1234A becomes 0x234A.
    set.pid = static_cast<uint16_t>(read_device_hex(file, PID, n, hex_chars));
    set.vid = static_cast<uint16_t>(read_device_hex(file, VID, n, hex_chars));
    set.bcd = static_cast<uint16_t>(read_device_hex(file, BCD, n, hex_chars));
    set.rev = static_cast<uint8_t>(read_device_hex(file, REV, n, hex_chars));
    set.tofu = static_cast<uint8_t>(read_device_hex(file, TOFU, n, hex_chars));
    // The fallback here comes from the caller, while the other keys fall back to their own
    // window_default.
    set.image = keep_name(read_device_text(file, BIN, n, default_image, kPathChars));
    set.new_pid = static_cast<uint16_t>(read_device_hex(file, NEW_PID, n, hex_chars));
    set.new_vid = static_cast<uint16_t>(read_device_hex(file, NEW_VID, n, hex_chars));
    set.new_bcd = static_cast<uint16_t>(read_device_hex(file, NEW_BCD, n, hex_chars));
    set.backend = keep_name(read_device_text(file, BACKEND, n, BACKEND.window_default, kPathChars));
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace burnbox::config
