#include "platform/camera_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "base/trace.h"
#include "platform/folders.h"

namespace burnbox::platform {

namespace {

// Hub names come from the machine: nothing in them may reach outside the
// folder or name another camera's file.
std::string safe_part(std::string_view text) {
  std::string part;
  for (char c : text) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    part += plain ? c : '_';
  }
  return part.empty() ? "_" : part;
}

// flock conflicts between two opens of one process too: a probe must know
// the locks its own process holds, and must not make a take of another
// thread fail while it tries the lock itself.
std::mutex held_mutex;
std::set<std::string> held_here;

// The lock file, opened and locked without waiting; -1 when another holder
// has it, -2 when the file cannot be made.
int lock_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    trace("camera lock %s: %s\n", file.string().c_str(), std::strerror(errno));
    return -2;
  }
  int result = 0;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

CameraLock::CameraLock(int fd, std::string key) : fd_(fd), key_(std::move(key)) {}

std::string CameraLock::file_name(std::string_view hub, int port) {
  return "camera-" + safe_part(hub) + "-" + std::to_string(port) + ".lock";
}

std::optional<CameraLock> CameraLock::try_take(std::string_view hub, int port) {
  return try_take(hub, port, runtime_folder());
}

std::optional<CameraLock> CameraLock::try_take(std::string_view hub, int port, const std::filesystem::path& folder) {
  const std::string file = (folder / file_name(hub, port)).string();
  std::lock_guard lock(held_mutex);
  if (held_here.count(file) != 0) return std::nullopt;
  const int fd = lock_file(file);
  if (fd == -1) return std::nullopt;
  if (fd < 0) return CameraLock(-1, {});
  held_here.insert(file);
  return CameraLock(fd, file);
}

bool CameraLock::held_elsewhere(std::string_view hub, int port) { return held_elsewhere(hub, port, runtime_folder()); }

bool CameraLock::held_elsewhere(std::string_view hub, int port, const std::filesystem::path& folder) {
  const std::string file = (folder / file_name(hub, port)).string();
  std::lock_guard lock(held_mutex);
  if (held_here.count(file) != 0) return false;
  const int fd = lock_file(file);
  if (fd >= 0) ::close(fd);
  return fd == -1;
}

void CameraLock::release() {
  if (fd_ < 0) return;
  std::lock_guard lock(held_mutex);
  held_here.erase(key_);
  ::close(fd_);
  fd_ = -1;
}

CameraLock::~CameraLock() { release(); }

CameraLock::CameraLock(CameraLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), key_(std::move(other.key_)) {}

CameraLock& CameraLock::operator=(CameraLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    key_ = std::move(other.key_);
  }
  return *this;
}

std::string camera_place(std::string_view hub, int port) {
  return "hub " + std::string(hub) + " port " + std::to_string(port);
}

}  // namespace burnbox::platform
