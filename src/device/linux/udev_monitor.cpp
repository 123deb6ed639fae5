/*
 * Runs a thread that waits on two descriptors, the udev socket for events and an eventfd for the
 * order to stop. Starting acquires the udev objects and the eventfd before the thread exists, so
 * setup failures are reported to the caller directly. Each received device is copied into a plain
 * event and released before the handler runs. Destruction signals the eventfd, joins the thread
 * and only then frees what the thread was using.
 */
#include "device/linux/udev_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace burnbox::device::linux_backend {
namespace {

std::string text_or_empty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

Uevent uevent_of(struct udev_device* device) {
  Uevent event;
  event.action = text_or_empty(udev_device_get_action(device));
  event.subsystem = text_or_empty(udev_device_get_subsystem(device));
  event.devtype = text_or_empty(udev_device_get_devtype(device));
  event.sysname = text_or_empty(udev_device_get_sysname(device));
  for (const char* key : {"PRODUCT", "INTERFACE"}) {
    // An absent property is left out of the map, since building a string from a null pointer is
    // undefined.
    if (const char* value = udev_device_get_property_value(device, key)) event.properties[key] = value;
  }
  return event;
}

}  // namespace

std::unique_ptr<UdevMonitor> UdevMonitor::start(Handler handler, std::string& error) {
  struct udev* context = udev_new();
  if (context == nullptr) {
    error = "udev is not available";
    return nullptr;
  }
  // Events from udev itself, not the kernel: by then the rules have run and
  // the device nodes carry their permissions.
  struct udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  int wake_fd = -1;
  // The filter is set before receiving starts, so other events are not queued. The eventfd comes
  // last in the chain, so on failure there is never one to close.
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_interface") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0 || (wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
    error = std::string("cannot listen to udev events: ") + std::strerror(errno);
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevMonitor>(new UdevMonitor(std::move(handler), context, monitor, wake_fd));
}

UdevMonitor::UdevMonitor(Handler handler, struct udev* context, struct udev_monitor* monitor, int wake_fd)
    : handler_(std::move(handler)), context_(context), monitor_(monitor), wake_fd_(wake_fd) {
  // Started in the body, once the members that run() reads have been initialised.
  thread_ = std::thread([this] { run(); });
}

UdevMonitor::~UdevMonitor() {
  uint64_t one = 1;
  // An eventfd takes exactly eight bytes. The counter is never read back, so it stays readable and
  // the thread sees it even if it was busy in the handler at this moment.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  // Waits for a handler call in progress to finish, so whoever destroys the monitor must not hold
  // a lock the handler needs. Closing or releasing anything earlier would pull it from under the
  // running loop.
  thread_.join();
  ::close(wake_fd_);
  udev_monitor_unref(monitor_);
  udev_unref(context_);
}

void UdevMonitor::run() {
  int monitor_fd = udev_monitor_get_fd(monitor_);
  while (true) {
    pollfd fds[2] = {{monitor_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Stopping is checked before the socket, so events still queued at that point are dropped.
    if (ready < 0 || fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    struct udev_device* device = udev_monitor_receive_device(monitor_);
    // Receiving may yield no device even after the socket was readable; the loop just waits again.
    if (device == nullptr) continue;
    Uevent event = uevent_of(device);
    udev_device_unref(device);
    handler_(event);
  }
}

}  // namespace burnbox::device::linux_backend
