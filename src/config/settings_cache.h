#pragma once

#include <filesystem>

#include "platform/profile_document.h"

// A burst of reads of one settings file from a single copy of it. Reading a
// window's settings asks for dozens of keys and, per device set, ten more:
// each read would open and parse the file again. While a SettingsCache lives,
// the reads of its file on the same thread (config/settings_access.h) are
// answered from the copy read when it was made; a write through the same
// functions reads the file again, so the burst sees its own writes.
namespace burnbox::config {

class SettingsCache {
 public:
  explicit SettingsCache(const std::filesystem::path& file);
  ~SettingsCache();
  SettingsCache(const SettingsCache&) = delete;
  SettingsCache& operator=(const SettingsCache&) = delete;

  // The copy of `file` this thread reads from now; null when none.
  static const platform::ProfileDocument* document_for(const std::filesystem::path& file);
  // `file` was written: a copy of it is read again.
  static void refresh(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  platform::ProfileDocument document_;
  SettingsCache* outer_;
};

}  // namespace burnbox::config
