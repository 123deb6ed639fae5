#include "device/windows/hub_driver_io.h"

namespace burnbox::device::windows_backend {

HubDriverIo::Handle SystemHubDriverIo::open(const std::wstring& name) {
  HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}

void SystemHubDriverIo::close(Handle handle) {
  if (handle != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool SystemHubDriverIo::control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                DWORD& returned, DWORD& error) {
  returned = 0;
  // The drivers read the input buffer only; the call's signature is not const.
  BOOL ok =
      ::DeviceIoControl(reinterpret_cast<HANDLE>(handle), code, const_cast<uint8_t*>(in.data()),
                        static_cast<DWORD>(in.size()), out.data(), static_cast<DWORD>(out.size()), &returned, nullptr);
  error = ok ? ERROR_SUCCESS : ::GetLastError();
  return ok != FALSE;
}

}  // namespace burnbox::device::windows_backend
