#pragma once

#include <filesystem>
#include <string_view>

// The single-instance lock: a named mutex that tells a starting process whether
// another instance holds it. Like a named mutex, it exists as long as any
// process holds it: every holder keeps a shared flock on a lock file named
// after the mutex in the runtime folder, and a new holder learns that another
// one runs when it cannot take the lock exclusively. The kernel releases it
// when the process ends, however it ends.
namespace burnbox::platform {

// The name under which the tool's instances find one another.
inline constexpr std::string_view kInstanceMutexName = "{A918A806-54BF-4d76-9A9B-04D337529252}";

class InstanceLock {
 public:
  // Creates or opens the lock `name` in `folder` and holds it until the object
  // is destroyed.
  explicit InstanceLock(std::string_view name, const std::filesystem::path& folder);
  explicit InstanceLock(std::string_view name = kInstanceMutexName);
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when another holder had the lock when this one was taken
  // (ERROR_ALREADY_EXISTS).
  bool another_instance_runs() const { return another_instance_runs_; }
  // False when the lock file could not be opened; such a process runs as if
  // alone, as one whose mutex could not be created.
#ifdef _WIN32
  bool held() const { return mutex_ != nullptr; }

 private:
  void* mutex_ = nullptr;  // the mutex's HANDLE
#else
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
#endif
  bool another_instance_runs_ = false;
};

}  // namespace burnbox::platform
