// The Windows forms of the platform services, against the system itself
// (wine in CI). The Linux build compiles this file to nothing.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/port_memory_store.h"
#include "platform/power_status.h"

namespace burnbox::platform {
namespace {

// A key of the test's own under HKEY_CURRENT_USER, removed afterwards.
class RegistryPortMemory : public ::testing::Test {
 protected:
  // The process id and a random number keep runs at the same time, or remains of an earlier one,
  // from sharing a key. Only the name is made here; the key doesn't exist until a store saves to
  // it.
  RegistryPortMemory() {
    std::random_device random;
    key_ = L"SOFTWARE\\burnbox-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(random());
  }
  ~RegistryPortMemory() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

  // Gives the registry type of a value, or REG_NONE when the key or the value is missing. It looks
  // in the 64-bit view, so a 32-bit build reads the same place, and passes no data buffer because
  // only the type is wanted.
  DWORD value_type(const std::wstring& name) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
      return REG_NONE;
    }
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) type = REG_NONE;
    ::RegCloseKey(key);
    return type;
  }

  std::wstring key_;
};

TEST_F(RegistryPortMemory, RoundTripsWithTheValueNamesAndTypes) {
  PortMemoryStore store(key_);
  // nullopt means that nothing was ever saved, which differs from a saved count of 0.
  EXPECT_EQ(store.saved_count(), std::nullopt);
  EXPECT_TRUE(store.load().empty());

  const std::vector<RememberedPort> ports = {{"1-1", 1}, {"Hub A", 2}, {" spaced ", 3}};
  ASSERT_TRUE(store.save(ports));
  EXPECT_EQ(store.saved_count(), 3u);
  EXPECT_EQ(PortMemoryStore(key_).load(), ports);
  EXPECT_EQ(value_type(L"SavedCount"), static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value_type(L"01-HubName"), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value_type(L"03-RealNum"), static_cast<DWORD>(REG_DWORD));

  // Fewer ports: the count shrinks, later entries are neither read nor deleted.
  ASSERT_TRUE(store.save(std::vector<RememberedPort>{{"2-3", 7}}));
  EXPECT_EQ(store.load(), (std::vector<RememberedPort>{{"2-3", 7}}));
  // The second entry of the first save is still in the registry; only SavedCount, now 1, keeps
  // load() from returning it.
  EXPECT_EQ(value_type(L"02-HubName"), static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryPortMemory, RefusesWhatItCannotStoreAndWritesNothing) {
  PortMemoryStore store(key_);
  // Nine ports are refused, and so is a hub name with a line break. The count must still be absent
  // afterwards, so a refused save may not leave even that behind.
  EXPECT_FALSE(store.save(std::vector<RememberedPort>(9, RememberedPort{"1-1", 1})));
  EXPECT_FALSE(store.save(std::vector<RememberedPort>{{"line\nbreak", 1}}));
  EXPECT_EQ(store.saved_count(), std::nullopt);
}

TEST(WindowsServices, DefaultsAreTheSystemsOwn) {
  ::_wputenv_s(L"BURNBOX_PORT_MEMORY_KEY", L"");
  // The path here carries the name of a registry key, not of a file on disk.
  EXPECT_EQ(PortMemoryStore::default_file(), std::filesystem::path(L"SOFTWARE\\AV_BBX-MULTI"));
  const uint8_t ac = get_system_power_status().ac_line_status;
  EXPECT_TRUE(ac == kAcOffline || ac == kAcOnline || ac == kPowerUnknown) << static_cast<int>(ac);
}

TEST(WindowsServices, TheInstanceMutexTellsOfAnotherHolderWhileItLives) {
  // The optional lets reset() release the lock at a chosen point, and in_place builds it there
  // without a move.
  std::optional<InstanceLock> first(std::in_place);
  ASSERT_TRUE(first->held());
  EXPECT_FALSE(first->another_instance_runs());
  // This second lock is a temporary and closes at the end of the statement, so it can't be the
  // holder seen after the reset.
  EXPECT_TRUE(InstanceLock().another_instance_runs());
  first.reset();
  EXPECT_FALSE(InstanceLock().another_instance_runs());
}

}  // namespace
}  // namespace burnbox::platform

#endif  // _WIN32
