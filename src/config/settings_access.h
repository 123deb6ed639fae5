#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/settings_keys.h"

// Reading and writing one key of the settings file by its row of the key
// table, with the key's type, default and buffer.
namespace burnbox::config {

// The settings hex rule: a leading "0x"/"0X" is skipped, then hexadecimal
// digits (either case) are taken up to the first other character; no digit
// gives 0. 32-bit result.
uint32_t parse_settings_hex(std::string_view text);

int read_int(const std::filesystem::path& file, const SettingKey& key);
std::string read_text(const std::filesystem::path& file, const SettingKey& key);
// A Hex key: its text through parse_settings_hex.
uint32_t read_hex(const std::filesystem::path& file, const SettingKey& key);

// Writers. Flags are written as "1" or "0", numbers as decimal text. False
// when the file could not be written (it is then left as it was).
bool write_text(const std::filesystem::path& file, const SettingKey& key, std::string_view value);
bool write_flag(const std::filesystem::path& file, const SettingKey& key, bool on);
bool write_int(const std::filesystem::path& file, const SettingKey& key, int value);

// Keys of device set n in [DEVICE].
std::string read_device_text(const std::filesystem::path& file, const DeviceKey& key, int n,
                             std::string_view default_value, size_t buffer_chars);

}  // namespace burnbox::config
