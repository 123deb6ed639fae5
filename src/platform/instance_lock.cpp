#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/trace.h"
#include "platform/folders.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

int lock_retrying(int fd, int operation) {
  int result = 0;
  while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return result;
}

// A name cannot reach outside the folder.
std::string file_name_for(std::string_view name) {
  std::string file(name);
  for (char& c : file) {
    if (c == '/' || c == '\0') c = '_';
  }
  return file + ".lock";
}

}  // namespace

InstanceLock::InstanceLock(std::string_view name) : InstanceLock(name, runtime_folder()) {}

InstanceLock::InstanceLock(std::string_view name, const fs::path& folder) {
  fs::path file = folder / file_name_for(name);
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    trace("instance lock %s: %s\n", file.c_str(), std::strerror(errno));
    return;
  }
  // Testing for other holders and settling into the shared lock must be one
  // step for every starting process, or two processes starting together could
  // each see the other's exclusive test and both believe they were first. The
  // folder's own lock makes it one step.
  int guard = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (guard >= 0) lock_retrying(guard, LOCK_EX);
  another_instance_runs_ = lock_retrying(fd_, LOCK_EX | LOCK_NB) != 0;
  lock_retrying(fd_, LOCK_SH);
  if (guard >= 0) ::close(guard);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), another_instance_runs_(other.another_instance_runs_) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    another_instance_runs_ = other.another_instance_runs_;
  }
  return *this;
}

}  // namespace burnbox::platform
