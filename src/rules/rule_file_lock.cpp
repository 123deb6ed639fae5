#include "rules/rule_file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/folders.h"
#include "rules/rule_file.h"

namespace burnbox::rules {

namespace {

#ifdef _WIN32
// LockFileEx: locks of separate handles conflict within a process too.
bool lock_exclusive(int fd) { return ::flock(fd, LOCK_EX) == 0; }
#else
// Open-file-description locks conflict between threads of one process as
// well as between processes, and reach other machines over NFS.
bool lock_exclusive(int fd) {
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &request) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
#endif

}  // namespace

std::filesystem::path RuleFileLock::lock_path(std::string_view rule_file_name) {
  // Beside the bytes, not beside a link to them: stations that share one
  // rule file through links must meet at one lock.
  std::filesystem::path rule = platform::file_behind_links(rule_file_path(rule_file_name));
  return rule.parent_path() / ("." + rule.filename().string() + ".lock");
}

RuleFileLock::RuleFileLock(std::string_view rule_file_name) {
  if (rule_file_name.empty()) return;
  int fd = ::open(lock_path(rule_file_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (!lock_exclusive(fd)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

RuleFileLock::~RuleFileLock() { release(); }

RuleFileLock::RuleFileLock(RuleFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RuleFileLock& RuleFileLock::operator=(RuleFileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void RuleFileLock::release() {
  // Closing the last descriptor of the description drops the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace burnbox::rules
