#include "device/windows/windows_status.h"

namespace burnbox::device::windows_backend {
namespace {

// Not declared by the compiler's headers.
constexpr DWORD kErrorNoSuchDevice = 433;

constexpr HRESULT from_win32(DWORD error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu)); }

bool device_gone(HRESULT result) {
  switch (result) {
    case from_win32(ERROR_DEVICE_NOT_CONNECTED):
    case from_win32(ERROR_DEV_NOT_EXIST):
    case from_win32(kErrorNoSuchDevice):
    case from_win32(ERROR_DEVICE_REMOVED):
    case from_win32(ERROR_IO_DEVICE):
    case from_win32(ERROR_SEM_TIMEOUT):
    case from_win32(ERROR_TIMEOUT):
    case from_win32(ERROR_BAD_COMMAND):
    case from_win32(ERROR_CRC):
    case RPC_E_DISCONNECTED:
    case RPC_E_SERVERFAULT:
    case CO_E_OBJNOTCONNECTED:
      return true;
    default:
      return false;
  }
}

}  // namespace

Status status_from_hresult(HRESULT result) {
  if (result == S_OK) return kOk;
  if (device_gone(result)) return kStatusDeviceNotFunctioning;
  if (result == from_win32(ERROR_BUSY)) return kStatusNotReady;
  return static_cast<Status>(result);
}

Status size_query_status(HRESULT result, ULONG bytes_returned) {
  if (result == from_win32(ERROR_INSUFFICIENT_BUFFER) && bytes_returned > 0) return kStatusMoreData;
  return status_from_hresult(result);
}

}  // namespace burnbox::device::windows_backend
