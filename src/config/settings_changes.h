#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_keys.h"
#include "platform/profile_document.h"

// A batch of settings writes that reaches the settings file all at once.
// The writes are recorded first (a dialog may still ask the operator things
// meanwhile) and apply() makes them in one profile update: a crash, a failed
// write or a value a profile line cannot hold leaves the file exactly as it
// was, and keys written by other windows or processes in the meantime are kept.
namespace burnbox::config {

class SettingsChanges {
 public:
  void set_text(const SettingKey& key, std::string_view value);
  void set_flag(const SettingKey& key, bool on);   // "1" or "0"
  void set_int(const SettingKey& key, int value);  // decimal text
  void set_device(const DeviceKey& key, int n, std::string_view value);
  void erase_section(std::string_view section);

  // False, writing nothing, when the file cannot be read or replaced (or is a
  // folder) or a value cannot be held by a profile line.
  bool apply(const std::filesystem::path& file) const;

 private:
  std::vector<std::function<bool(platform::ProfileDocument&)>> steps_;
};

}  // namespace burnbox::config
