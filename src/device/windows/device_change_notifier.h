#pragma once

// windows.h first: dbt.h needs its types.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <atomic>
#include <thread>

#include "device/device_event.h"

namespace burnbox::device::windows_backend {

// The class of the notifiers' windows.
inline constexpr wchar_t kDeviceChangeWindowClass[] = L"BurnboxDeviceChanges";

// Arrival and removal of video capture device interfaces (the kernel-
// streaming capture category), as the system announces them with
// WM_DEVICECHANGE to a window registered with RegisterDeviceNotificationW.
// The window is a message-only window on a thread of the notifier's own, on
// which the listener is called; other devices' changes are not passed on.
class DeviceChangeNotifier {
 public:
  explicit DeviceChangeNotifier(DeviceEventListener listener);
  ~DeviceChangeNotifier();
  DeviceChangeNotifier(const DeviceChangeNotifier&) = delete;
  DeviceChangeNotifier& operator=(const DeviceChangeNotifier&) = delete;

  // False when the window or the registration could not be made: no event
  // will come (the error is traced).
  bool listening() const { return registration_.load() != nullptr; }
  // The window that receives the announcements.
  HWND window() const { return window_.load(); }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run(HANDLE ready);
  void announce(WPARAM change, const DEV_BROADCAST_HDR* header);

  DeviceEventListener listener_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<HDEVNOTIFY> registration_{nullptr};
  std::thread thread_;
};

}  // namespace burnbox::device::windows_backend
