/*
 * Builds the key names of numbered device sets from their patterns.
 */
#include "config/settings_keys.h"

namespace burnbox::config {

std::string device_key_name(const DeviceKey& key, int n) {
  // Keeps the text before "%d", so "NEW_VID_%d" with n = 3 becomes "NEW_VID_3". A pattern without
  // "%d" would be kept whole.
  std::string name(key.pattern.substr(0, key.pattern.find("%d")));
  return name + std::to_string(n);
}

}  // namespace burnbox::config
