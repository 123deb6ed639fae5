#include "platform/instance_lock.h"

#include <windows.h>

#include <string>
#include <utility>

#include "base/text.h"
#include "base/trace.h"

namespace burnbox::platform {

namespace {

std::wstring wide(std::string_view text) {
  std::u16string utf16 = utf8_to_utf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// A named mutex lives in the session's object namespace, not in a folder:
// the folder only keeps callers that name one apart from each other. A
// backslash would name a namespace.
std::string mutex_name_in(std::string_view name, const std::filesystem::path& folder) {
  std::string full = std::string(name) + "@" + folder.lexically_normal().string();
  for (char& c : full) {
    if (c == '\\') c = '/';
  }
  return full;
}

}  // namespace

InstanceLock::InstanceLock(std::string_view name) {
  mutex_ = ::CreateMutexW(nullptr, FALSE, wide(name).c_str());
  if (mutex_ == nullptr) {
    trace("instance mutex: CreateMutexW failed (%lu)\n", ::GetLastError());
    return;
  }
  another_instance_runs_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// A named mutex lives in the session's object namespace, not in a folder:
InstanceLock::InstanceLock(std::string_view name, const std::filesystem::path& folder)
    : InstanceLock(mutex_name_in(name, folder)) {}

InstanceLock::~InstanceLock() {
  if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), another_instance_runs_(other.another_instance_runs_) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
    mutex_ = std::exchange(other.mutex_, nullptr);
    another_instance_runs_ = other.another_instance_runs_;
  }
  return *this;
}

}  // namespace burnbox::platform
