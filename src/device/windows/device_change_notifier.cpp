#include "device/windows/device_change_notifier.h"

#include "base/trace.h"
#include "device/windows/wide_text.h"

namespace burnbox::device::windows_backend {
namespace {

// KSCATEGORY_CAPTURE {65E8773D-8F56-11D0-A3B9-00A0C9223196}: the interfaces
// that the video input category lists.
constexpr GUID kCaptureCategory = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

}  // namespace

DeviceChangeNotifier::DeviceChangeNotifier(CaptureInterfaceListener listener) : listener_(std::move(listener)) {
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this, ready] { run(ready); });
  // The window exists (or has failed) before the constructor returns, so
  // that a change right after it is not lost.
  ::WaitForSingleObject(ready, INFINITE);
  ::CloseHandle(ready);
}

DeviceChangeNotifier::~DeviceChangeNotifier() {
  if (HWND w = window_.load()) ::PostMessageW(w, WM_CLOSE, 0, 0);
  thread_.join();
}

void DeviceChangeNotifier::run(HANDLE ready) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kDeviceChangeWindowClass;
  // A second notifier finds the class registered already.
  ::RegisterClassExW(&window_class);
  HWND w = ::CreateWindowExW(0, kDeviceChangeWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             window_class.hInstance, this);
  if (w == nullptr) {
    trace("device changes: cannot make a window (error %lu)", ::GetLastError());
    ::SetEvent(ready);
    return;
  }
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kCaptureCategory;
  HDEVNOTIFY registration = ::RegisterDeviceNotificationW(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (registration == nullptr) trace("device changes: cannot register (error %lu)", ::GetLastError());
  registration_ = registration;
  window_ = w;
  ::SetEvent(ready);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (registration != nullptr) ::UnregisterDeviceNotification(registration);
}

LRESULT CALLBACK DeviceChangeNotifier::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<DeviceChangeNotifier*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      if (self != nullptr) self->announce(wparam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam));
      return TRUE;
    case WM_CLOSE:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void DeviceChangeNotifier::announce(WPARAM change, const DEV_BROADCAST_HDR* header) {
  if (change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) return;
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) {
    return;
  }
  const auto* interface_change = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
  if (interface_change->dbcc_classguid != kCaptureCategory) return;
  // The name runs to the end of the announcement, terminated there at most.
  const size_t room = (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(wchar_t);
  std::wstring_view name(interface_change->dbcc_name, ::wcsnlen(interface_change->dbcc_name, room));
  CaptureInterfaceChange announced{.arrival = change == DBT_DEVICEARRIVAL, .interface_path = narrow(name)};
  if (listener_) listener_(announced);
}

}  // namespace burnbox::device::windows_backend
