#include "device/windows/device_change_notifier.h"

#include <dbt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace burnbox::device::windows_backend {
namespace {

constexpr GUID kCaptureCategory = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID kOtherCategory = {0x6994AD05, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr wchar_t kPath[] =
    L"\\\\?\\USB#VID_1B3F&PID_2E02&MI_00#7&1A8C0A9F&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\GLOBAL";

// An announcement as the system sends it: the header, then the name.
std::vector<uint8_t> announcement(const GUID& category, const wchar_t* name) {
  size_t name_bytes = (::wcslen(name) + 1) * sizeof(wchar_t);
  std::vector<uint8_t> bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + name_bytes);
  auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  header->dbcc_size = static_cast<DWORD>(bytes.size());
  header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header->dbcc_classguid = category;
  std::memcpy(header->dbcc_name, name, name_bytes);
  return bytes;
}

class DeviceChangeNotifierTest : public ::testing::Test {
 protected:
  CaptureInterfaceListener listener() {
    return [this](const CaptureInterfaceChange& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    };
  }
  std::vector<CaptureInterfaceChange> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Sent, not posted: the window's thread has handled it when this returns.
  static void announce(HWND window, WPARAM change, std::vector<uint8_t> bytes) {
    ::SendMessageW(window, WM_DEVICECHANGE, change, reinterpret_cast<LPARAM>(bytes.data()));
  }

 private:
  std::mutex mutex_;
  std::vector<CaptureInterfaceChange> events_;
};

TEST_F(DeviceChangeNotifierTest, CaptureInterfacesArrivingAndLeavingBecomeEventsWithTheirPath) {
  DeviceChangeNotifier notifier(listener());
  ASSERT_TRUE(notifier.listening());
  announce(notifier.window(), DBT_DEVICEARRIVAL, announcement(kCaptureCategory, kPath));
  announce(notifier.window(), DBT_DEVICEREMOVECOMPLETE, announcement(kCaptureCategory, kPath));
  std::vector<CaptureInterfaceChange> seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].arrival);
  EXPECT_FALSE(seen[1].arrival);
  EXPECT_EQ(seen[0].interface_path,
            "\\\\?\\USB#VID_1B3F&PID_2E02&MI_00#7&1A8C0A9F&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\GLOBAL");
  EXPECT_EQ(seen[1].interface_path, seen[0].interface_path);
}

TEST_F(DeviceChangeNotifierTest, OtherDevicesAndOtherChangesAreNotPassedOn) {
  DeviceChangeNotifier notifier(listener());
  announce(notifier.window(), DBT_DEVICEARRIVAL, announcement(kOtherCategory, kPath));
  announce(notifier.window(), DBT_DEVICEQUERYREMOVE, announcement(kCaptureCategory, kPath));
  ::SendMessageW(notifier.window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  std::vector<uint8_t> truncated = announcement(kCaptureCategory, kPath);
  reinterpret_cast<DEV_BROADCAST_HDR*>(truncated.data())->dbch_size = sizeof(DEV_BROADCAST_HDR);
  announce(notifier.window(), DBT_DEVICEARRIVAL, truncated);
  EXPECT_TRUE(events().empty());
}

TEST_F(DeviceChangeNotifierTest, ANameWithoutItsTerminatorEndsWithTheAnnouncement) {
  DeviceChangeNotifier notifier(listener());
  std::vector<uint8_t> bytes = announcement(kCaptureCategory, L"\\\\?\\USB#AB");
  // The terminator and the last character fall outside the declared size.
  reinterpret_cast<DEV_BROADCAST_HDR*>(bytes.data())->dbch_size -= 2 * sizeof(wchar_t);
  announce(notifier.window(), DBT_DEVICEARRIVAL, bytes);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].interface_path, "\\\\?\\USB#A");
}

TEST_F(DeviceChangeNotifierTest, TwoNotifiersEachGetTheirWindowsAnnouncements) {
  DeviceChangeNotifier first(listener());
  DeviceChangeNotifier second([](const CaptureInterfaceChange&) {});
  ASSERT_TRUE(second.listening());
  announce(second.window(), DBT_DEVICEARRIVAL, announcement(kCaptureCategory, kPath));
  EXPECT_TRUE(events().empty());
  announce(first.window(), DBT_DEVICEARRIVAL, announcement(kCaptureCategory, kPath));
  EXPECT_EQ(events().size(), 1u);
}

}  // namespace
}  // namespace burnbox::device::windows_backend
