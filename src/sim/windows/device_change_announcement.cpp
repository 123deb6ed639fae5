#include "sim/windows/device_change_announcement.h"

// windows.h first: dbt.h needs its types.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <cstring>
#include <vector>

#include "base/text.h"
#include "device/windows/device_change_notifier.h"

namespace burnbox::sim::windows_emulation {
namespace {

// KSCATEGORY_CAPTURE, the category the notifiers listen to.
constexpr GUID kCaptureCategory = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// A window that does not answer within this is passed over.
constexpr UINT kAnswerLimit_ms = 2000;

}  // namespace

int announce_device_change(bool arrival, const std::string& device_path) {
  std::u16string name = utf8_to_utf16(device_path);
  std::vector<uint8_t> bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2, 0);
  auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  header->dbcc_size = static_cast<DWORD>(bytes.size());
  header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header->dbcc_classguid = kCaptureCategory;
  std::memcpy(header->dbcc_name, name.data(), name.size() * 2);
  const WPARAM change = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  int told = 0;
  // The notifiers' windows are message-only windows: found under HWND_MESSAGE.
  for (HWND window = nullptr;
       (window = ::FindWindowExW(HWND_MESSAGE, window, device::windows_backend::kDeviceChangeWindowClass, nullptr));) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, WM_DEVICECHANGE, change, reinterpret_cast<LPARAM>(bytes.data()), SMTO_ABORTIFHUNG,
                              kAnswerLimit_ms, &answer)) {
      ++told;
    }
  }
  return told;
}

}  // namespace burnbox::sim::windows_emulation
