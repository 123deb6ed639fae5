/*
 * Reads the start-up window mode and the maker's ids, using built-in values when no settings file
 * was found.
 */
#include "config/start_up_settings.h"

#include <cstdint>

#include "config/settings_access.h"

namespace burnbox::config {

namespace {

uint16_t id_or_builtin(const SettingsFile& file, const SettingKey& key, uint16_t builtin) {
  // The cast keeps the low 16 bits before the zero test: 0x1234 stays as it is, while 0x10000
  // becomes 0 and gives the built-in id.
  uint16_t id = static_cast<uint16_t>(read_hex(file.path, key));
  return id != 0 ? id : builtin;
}

}  // namespace

int read_multiple_mode(const SettingsFile& file) {
  return file.found ? read_int(file.path, keys::MultipleMode) : keys::MultipleMode.int_default;
}

MakerIds load_maker_ids(const SettingsFile& file) {
  MakerIds ids;
  if (!file.found) return ids;
  ids.maker_vid = id_or_builtin(file, keys::MakerVid, ids.maker_vid);
  ids.reference_pid = id_or_builtin(file, keys::ReferencePid, ids.reference_pid);
  ids.customer_vid = id_or_builtin(file, keys::CustomerVid, ids.customer_vid);
  return ids;
}

void apply_maker_ids(const SettingsFile& file) { set_maker_ids(load_maker_ids(file)); }

}  // namespace burnbox::config
