#pragma once

#include <filesystem>

// A batch of settings writes that reaches the settings file all at once: the
// writes go to a private working copy, and commit() replaces the settings
// file with it atomically. A crash or a failed write before the commit leaves
// the settings file exactly as it was; nothing half-saved is ever read back.
namespace burnbox::config {

class SettingsTransaction {
 public:
  explicit SettingsTransaction(std::filesystem::path file);
  ~SettingsTransaction();
  SettingsTransaction(const SettingsTransaction&) = delete;
  SettingsTransaction& operator=(const SettingsTransaction&) = delete;

  // Where the batch writes; the settings file's keys are all there.
  const std::filesystem::path& path() const { return work_; }
  // False when the working copy could not be made (the settings file cannot
  // be read, or names a folder).
  bool ready() const { return ready_; }

  // Replaces the settings file with the working copy. False, leaving the
  // settings file untouched, when that fails.
  bool commit();

 private:
  std::filesystem::path file_;
  std::filesystem::path work_;
  bool ready_ = false;
};

}  // namespace burnbox::config
