#pragma once

// windows.h first: dbt.h needs its types.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace burnbox::device::windows_backend {

// A capture interface that arrived or was removed, by the path the system
// names it with (the video input category's "DevicePath" of the device).
struct CaptureInterfaceChange {
  bool arrival = true;
  std::string interface_path;
};
using CaptureInterfaceListener = std::function<void(const CaptureInterfaceChange&)>;

// The class of the notifiers' windows.
inline constexpr wchar_t kDeviceChangeWindowClass[] = L"BurnboxDeviceChanges";

// Arrival and removal of video capture device interfaces (the kernel-
// streaming capture category), as the system announces them with
// WM_DEVICECHANGE to a window registered with RegisterDeviceNotificationW.
// The window is a message-only window on a thread of the notifier's own, on
// which the listener is called; other devices' changes are not passed on.
class DeviceChangeNotifier {
 public:
  explicit DeviceChangeNotifier(CaptureInterfaceListener listener);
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

  CaptureInterfaceListener listener_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<HDEVNOTIFY> registration_{nullptr};
  std::thread thread_;
};

}  // namespace burnbox::device::windows_backend
