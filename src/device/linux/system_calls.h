#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace burnbox::device::linux_backend {

// The calls through which the backend uses device nodes (V4L2 capture), so
// that tests can stand in for a camera. Failures answer a negative errno.
struct SystemCalls {
  std::function<int(const std::string& path, int flags)> open;  // a descriptor
  std::function<void(int fd)> close;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;  // 0 on success
  std::function<void*(int fd, size_t length, off_t offset)> map;            // null on failure
  std::function<void(void* address, size_t length)> unmap;
  std::function<int(std::span<pollfd> fds, int timeout_ms)> poll;  // ready count

  static SystemCalls real();
};

}  // namespace burnbox::device::linux_backend
