#pragma once

#include <filesystem>
#include <string_view>

// Exclusive use of one rule file while a value is taken from it and the file
// is advanced, so that two processes (a second instance, or two stations
// sharing the program folder) never hand out the same value. The lock is an
// open-file-description lock on a lock file beside the rule file: the rule
// file itself is replaced on every advance, so it cannot carry the lock. A
// rule file reached through a symbolic link is locked beside the file the
// link leads to.
namespace burnbox::rules {

class RuleFileLock {
 public:
  // Waits until the lock is held. When the lock file cannot be created (a
  // read-only folder) nothing is held, and nothing can be advanced either.
  explicit RuleFileLock(std::string_view rule_file_name);
  ~RuleFileLock();
  RuleFileLock(const RuleFileLock&) = delete;
  RuleFileLock& operator=(const RuleFileLock&) = delete;
  RuleFileLock(RuleFileLock&& other) noexcept;
  RuleFileLock& operator=(RuleFileLock&& other) noexcept;

  bool held() const { return fd_ >= 0; }
  void release();

  // ".iSerialNumber.txt.lock" beside "iSerialNumber.txt" (beside the file
  // its links lead to).
  static std::filesystem::path lock_path(std::string_view rule_file_name);

 private:
  int fd_ = -1;
};

}  // namespace burnbox::rules
