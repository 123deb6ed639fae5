/*
 * Turns a row of the key table into a typed read or write. Reads first ask SettingsCache for this
 * thread's copy of the file and go to the platform profile functions only when there is none,
 * passing the same section, name and default either way. The flag and number writers end in
 * write_text, which changes the file itself and then brings the cached copies up to date.
 */
#include "config/settings_access.h"

#include "base/hex.h"
#include "config/settings_cache.h"
#include "platform/profile.h"

namespace burnbox::config {

uint32_t parse_settings_hex(std::string_view text) { return settings_hex(text); }

int read_int(const std::filesystem::path& file, const SettingKey& key) {
  if (const platform::ProfileDocument* cached = SettingsCache::document_for(file)) {
    return cached->get_int(key.section, key.name, key.int_default);
  }
  return platform::get_private_profile_int(file, key.section, key.name, key.int_default);
}

std::string read_text(const std::filesystem::path& file, const SettingKey& key) {
  if (const platform::ProfileDocument* cached = SettingsCache::document_for(file)) {
    return cached->get_string(key.section, key.name, key.text_default, key.buffer_chars);
  }
  return platform::get_private_profile_string(file, key.section, key.name, key.text_default, key.buffer_chars);
}

uint32_t read_hex(const std::filesystem::path& file, const SettingKey& key) {
  // A text default takes the same conversion as a stored value, so a missing key with the default
  // "0" or an empty one gives 0.
  return parse_settings_hex(read_text(file, key));
}

bool write_text(const std::filesystem::path& file, const SettingKey& key, std::string_view value) {
  const bool written = platform::write_private_profile_string(file, key.section, key.write_name(), value);
  // Without this, reads under a live cache would keep returning the value from before the write.
  // It runs after a failed write too, so the copy follows the file and not the attempted value.
  SettingsCache::refresh(file);
  return written;
}

bool write_flag(const std::filesystem::path& file, const SettingKey& key, bool on) {
  return write_text(file, key, on ? "1" : "0");
}

bool write_int(const std::filesystem::path& file, const SettingKey& key, int value) {
  return write_text(file, key, std::to_string(value));
}

std::string read_device_text(const std::filesystem::path& file, const DeviceKey& key, int n,
                             std::string_view default_value, size_t buffer_chars) {
  if (const platform::ProfileDocument* cached = SettingsCache::document_for(file)) {
    return cached->get_string(kDeviceSection, device_key_name(key, n), default_value, buffer_chars);
  }
  return platform::get_private_profile_string(file, kDeviceSection, device_key_name(key, n), default_value,
                                              buffer_chars);
}

}  // namespace burnbox::config
