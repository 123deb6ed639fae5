#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "device/linux/uevent.h"

struct udev;
struct udev_monitor;

namespace burnbox::device::linux_backend {

// Listens to udev's USB interface events on a thread of its own and passes
// each to `handler` on that thread. Destroying it stops the thread; it must
// not be destroyed from within the handler.
class UdevMonitor {
 public:
  using Handler = std::function<void(const Uevent&)>;

  // Null when udev cannot be listened to (no udev, no netlink), with the
  // reason in `error`.
  static std::unique_ptr<UdevMonitor> start(Handler handler, std::string& error);
  ~UdevMonitor();
  UdevMonitor(const UdevMonitor&) = delete;
  UdevMonitor& operator=(const UdevMonitor&) = delete;

 private:
  UdevMonitor(Handler handler, struct udev* context, struct udev_monitor* monitor, int wake_fd);
  void run();

  Handler handler_;
  struct udev* context_;
  struct udev_monitor* monitor_;
  int wake_fd_;
  std::thread thread_;
};

}  // namespace burnbox::device::linux_backend
