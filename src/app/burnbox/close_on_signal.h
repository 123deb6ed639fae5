#pragma once

#include <functional>
#include <thread>

namespace burnbox::app {

// SIGINT and SIGTERM close the window as its operator would: a thread of its
// own waits for them and calls `on_signal`. Construct it before any other
// thread starts, so that no thread takes the signals' default action.
class CloseOnSignal {
 public:
  explicit CloseOnSignal(std::function<void()> on_signal);
  ~CloseOnSignal();
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  int signal_fd_ = -1;
  int wake_fd_ = -1;
  std::function<void()> on_signal_;
  std::thread thread_;
};

}  // namespace burnbox::app
