/*
 * Fills the call table with the real system calls, wrapped so that errno is read right after the
 * failing call and returned as a negative number. Mapping is the exception, with null for failure
 * and no reason given.
 */
#include "device/linux/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace burnbox::device::linux_backend {

SystemCalls SystemCalls::real() {
  SystemCalls calls;
  calls.open = [](const std::string& path, int flags) {
    // Keeps the descriptor from leaking into programs this process may execute.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
  };
  calls.close = [](int fd) { ::close(fd); };
  calls.ioctl = [](int fd, unsigned long request, void* argument) {
    int result = 0;
    // A signal can interrupt the request, so it is issued again and callers never see -EINTR.
    do {
      result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -errno : 0;
  };
  calls.map = [](int fd, size_t length, off_t offset) -> void* {
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
  };
  calls.unmap = [](void* address, size_t length) { ::munmap(address, length); };
  calls.poll = [](std::span<pollfd> fds, int timeout_ms) {
    int result = ::poll(fds.data(), fds.size(), timeout_ms);
    // Unlike ioctl, an interrupted wait is not repeated: the caller gets -EINTR, and 0 when the
    // time runs out.
    return result < 0 ? -errno : result;
  };
  return calls;
}

}  // namespace burnbox::device::linux_backend
