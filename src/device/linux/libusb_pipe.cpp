#include "device/linux/libusb_pipe.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/trace.h"
#include "device/linux/status_mapping.h"

namespace burnbox::device::linux_backend {
namespace {

// How long an interface stays claimed after its last request before the
// kernel driver gets it back. Longer than any pause inside a burn, so the
// driver never re-probes the camera in the middle of one.
constexpr uint32_t kDriverReturnDelayMs = 3000;
// A control request that the device neither completes nor stalls in this
// time has failed (the device stopped answering).
constexpr unsigned kTransferTimeoutMs = 5000;
// How long a claim waits for an interface that another process holds: twice
// the time that process keeps it after its last request, and never less than
// the real time an emulated bus may take to answer its requests.
constexpr uint32_t kBusyClaimWaitMs = 2 * kDriverReturnDelayMs;
constexpr int kBusyClaimMinimumMs = 2000;
constexpr int kBusyClaimPollMs = 5;

// One libusb context for the process. It never scans the bus: devices come
// from sysfs and are opened by node, so that a missing permission names the
// node at fault.
libusb_context* usb_context(int& error) {
  static int init_error = 0;
  static libusb_context* context = [] {
    libusb_context* created = nullptr;
    libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
    int result = libusb_init(&created);
    if (result != LIBUSB_SUCCESS) {
      init_error = errno_from_libusb(result);
      return static_cast<libusb_context*>(nullptr);
    }
    return created;
  }();
  error = init_error;
  return context;
}

class LibusbPipe final : public ControlPipe {
 public:
  LibusbPipe(int fd, libusb_device_handle* handle, int interface_number)
      : fd_(fd), handle_(handle), interface_number_(interface_number) {}

  ~LibusbPipe() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    if (releaser_.joinable()) releaser_.join();
    release_locked();
    libusb_close(handle_);
    ::close(fd_);
  }

  int transfer(const ControlSetup& setup, std::span<uint8_t> data) override {
    std::lock_guard lock(mutex_);
    if (interface_number_ >= 0 && !claimed_) {
      int error = claim_locked();
      if (error != 0) return -error;
    }
    int result = libusb_control_transfer(handle_, setup.request_type, setup.request, setup.value, setup.index,
                                         data.data(), static_cast<uint16_t>(data.size()), kTransferTimeoutMs);
    last_use_ = clock::now();
    return result < 0 ? -errno_from_libusb(result) : result;
  }

  void release_interface() override {
    std::lock_guard lock(mutex_);
    release_locked();
  }

 private:
  int claim_locked() {
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    int result = libusb_claim_interface(handle_, interface_number_);
    // Another process of the station holds the interface for a few requests
    // (counting the cameras) and lets it go once idle: wait for that, bounded.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::max<std::chrono::steady_clock::duration>(clock::scaled_ms(kBusyClaimWaitMs),
                                                                        std::chrono::milliseconds(kBusyClaimMinimumMs));
    while (result == LIBUSB_ERROR_BUSY && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kBusyClaimPollMs));
      result = libusb_claim_interface(handle_, interface_number_);
    }
    if (result != LIBUSB_SUCCESS) return errno_from_libusb(result);
    claimed_ = true;
    last_use_ = clock::now();
    if (!releaser_.joinable()) releaser_ = std::thread([this] { release_when_idle(); });
    wake_.notify_all();
    return 0;
  }

  void release_locked() {
    if (!claimed_) return;
    int result = libusb_release_interface(handle_, interface_number_);
    if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_NO_DEVICE) {
      trace("release of interface %d failed: %s\n", interface_number_, libusb_error_name(result));
    }
    claimed_ = false;
  }

  void release_when_idle() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
      if (!claimed_) {
        wake_.wait(lock);
        continue;
      }
      clock::TimePoint deadline = last_use_ + clock::scaled_ms(kDriverReturnDelayMs);
      if (clock::now() >= deadline) {
        release_locked();
        continue;
      }
      wake_.wait_until(lock, deadline);
    }
  }

  int fd_;
  libusb_device_handle* handle_;
  int interface_number_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool claimed_ = false;
  bool closing_ = false;
  clock::TimePoint last_use_{};
  std::thread releaser_;
};

}  // namespace

std::shared_ptr<ControlPipe> open_libusb_pipe(const std::string& node, int interface_number, int& error) {
  libusb_context* context = usb_context(error);
  if (context == nullptr) return nullptr;
  int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  libusb_device_handle* handle = nullptr;
  int result = libusb_wrap_sys_device(context, static_cast<intptr_t>(fd), &handle);
  if (result != LIBUSB_SUCCESS) {
    ::close(fd);
    error = errno_from_libusb(result);
    return nullptr;
  }
  error = 0;
  return std::make_shared<LibusbPipe>(fd, handle, interface_number);
}

}  // namespace burnbox::device::linux_backend
