/*
 * Records edits as closures and replays them, in the order they were made, on the document that
 * the profile update hands over. A later edit of the same key therefore wins, and an erase_section
 * affects only what came before it.
 */
#include "config/settings_changes.h"

#include "platform/profile.h"

namespace burnbox::config {

namespace {

using platform::ProfileDocument;

}  // namespace

void SettingsChanges::set_text(const SettingKey& key, std::string_view value) {
  // The closure owns copies of the strings, since the caller's views may be gone by the time
  // apply() runs.
  steps_.push_back(
      [section = std::string(key.section), name = std::string(key.write_name()),
       text = std::string(value)](ProfileDocument& document) { return document.set(section, name, text); });
}

void SettingsChanges::set_flag(const SettingKey& key, bool on) { set_text(key, on ? "1" : "0"); }

void SettingsChanges::set_int(const SettingKey& key, int value) { set_text(key, std::to_string(value)); }

void SettingsChanges::set_device(const DeviceKey& key, int n, std::string_view value) {
  steps_.push_back([name = device_key_name(key, n), text = std::string(value)](ProfileDocument& document) {
    return document.set(kDeviceSection, name, text);
  });
}

void SettingsChanges::erase_section(std::string_view section) {
  steps_.push_back([name = std::string(section)](ProfileDocument& document) {
    document.erase_section(name);
    // Erasing cannot refuse the batch, unlike set, whose result is passed on.
    return true;
  });
}

bool SettingsChanges::apply(const std::filesystem::path& file) const {
  return platform::update_profile(file, [this](ProfileDocument& document) {
    for (const auto& step : steps_) {
      // The first refused step ends the replay and makes the whole update fail. The steps stay
      // recorded either way.
      if (!step(document)) return false;
    }
    return true;
  });
}

}  // namespace burnbox::config
