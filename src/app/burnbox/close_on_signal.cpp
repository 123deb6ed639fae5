/*
 * Turns SIGINT and SIGTERM into a callback on a waiting thread, which sleeps in poll on a signalfd
 * and on an eventfd that the destructor uses to end it.
 */
#include "app/burnbox/close_on_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace burnbox::app {

CloseOnSignal::CloseOnSignal(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Signals must be blocked to be read through a signalfd; threads started later inherit this
  // mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal_fd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] {
    while (true) {
      pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Tested first, so shutdown wins over a signal that is pending at the same time.
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (::read(signal_fd_, &info, sizeof info) == sizeof info) on_signal_();
    }
  });
}

CloseOnSignal::~CloseOnSignal() {
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  // Waits for a running callback to finish, and the descriptors are closed only once the thread
  // has stopped polling them.
  if (thread_.joinable()) thread_.join();
  ::close(signal_fd_);
  ::close(wake_fd_);
}

}  // namespace burnbox::app
