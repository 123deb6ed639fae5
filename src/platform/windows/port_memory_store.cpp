/*
 * Keeps a numbered list of hub names and port numbers in the registry, together with a count of
 * the entries. Each operation opens the key through a RegistryKey of its own and closes it on
 * return, so no handle outlives a call. Loading trusts the count to say how many entries to read,
 * which is why saving writes it after them. Text is UTF-8 for callers and UTF-16 in the registry.
 */
#include "platform/port_memory_store.h"

#include <windows.h>

#include <algorithm>

#include "base/text.h"

// The port memory in the registry: the key under HKEY_CURRENT_USER named by
// the store's path, seen in the 64-bit view also from a 32-bit process.
// "SavedCount" and "%02d-RealNum" are REG_DWORD, "%02d-HubName" REG_SZ.
namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kPortMemoryKey[] = L"SOFTWARE\\AV_BBX-MULTI";

std::wstring wide(std::string_view utf8) {
  std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

// Owns one open registry key and closes it on destruction; a copy would close the same handle
// twice. Callers have to check open() before they read or write values.
class RegistryKey {
 public:
  RegistryKey(const fs::path& key, bool create) {
    const REGSAM access = KEY_ALL_ACCESS | KEY_WOW64_64KEY;
    // With `create` a missing key is made and an existing one opened. Reading passes false, so
    // that a mere look leaves no empty key behind.
    LSTATUS status =
        create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr)
               : ::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, access, &key_);
    if (status != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool open() const { return key_ != nullptr; }

  std::optional<uint32_t> dword(std::string_view name) const {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // `size` goes in as the room available and comes back as the bytes stored. A value of another
    // type or length is treated like a missing one.
    if (::RegQueryValueExW(key_, wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
      return std::nullopt;
    }
    return value;
  }

  // The characters stored, whether or not a terminating null was stored
  // with them.
  std::string text(std::string_view name) const {
    const std::wstring value_name = wide(name);
    DWORD size = 0;
    DWORD type = 0;
    // The first query passes no buffer and only learns the type and the size in bytes.
    if (::RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return {};
    }
    // One character of spare room. "Hub" stored with its null takes 8 bytes, so the buffer has 5
    // characters; the second query reports 8 bytes, the resize leaves 4 characters and the loop
    // drops the null, leaving 3.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got) !=
        ERROR_SUCCESS) {
      return {};
    }
    value.resize(std::min<size_t>(got / sizeof(wchar_t), value.size()));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return utf16_to_utf8(std::u16string(value.begin(), value.end()));
  }

  bool set_dword(std::string_view name, uint32_t value) const {
    DWORD data = value;
    return ::RegSetValueExW(key_, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                            sizeof data) == ERROR_SUCCESS;
  }

  bool set_text(std::string_view name, std::string_view text) const {
    const std::wstring value = wide(text);
    // REG_SZ sizes are in bytes and include the terminating null: "Hub" is written as (3 + 1) * 2
    // = 8 bytes.
    return ::RegSetValueExW(key_, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// Entries count from 1, padded to two digits: 1 gives "01-HubName", 12 gives "12-HubName". Loading
// and saving both build their names here, so a change makes stored entries unreadable.
std::string hub_name_value(size_t entry) { return format("%02zu-HubName", entry); }
std::string real_num_value(size_t entry) { return format("%02zu-RealNum", entry); }

PortMemoryStore::PortMemoryStore(fs::path file) : file_(std::move(file)) {}

// BURNBOX_PORT_MEMORY_KEY names another key, as XDG_CONFIG_HOME moves the
// Linux file: tests that run side by side in one session keep apart so.
fs::path PortMemoryStore::default_file() {
  const wchar_t* other = ::_wgetenv(L"BURNBOX_PORT_MEMORY_KEY");
  return fs::path(other != nullptr && *other != L'\0' ? other : kPortMemoryKey);
}

// Empty when the key or a usable count is missing, which differs from a stored count of 0.
std::optional<uint32_t> PortMemoryStore::saved_count() const {
  RegistryKey key(file_, false);
  if (!key.open()) return std::nullopt;
  return key.dword(kSavedCountValue);
}

std::vector<RememberedPort> PortMemoryStore::load() const {
  RegistryKey key(file_, false);
  if (!key.open()) return {};
  // The stored count may hold anything, so it is capped before it sizes the list; a missing one
  // reads as 0.
  size_t count = std::min<size_t>(key.dword(kSavedCountValue).value_or(0), kMaxRememberedPorts);
  std::vector<RememberedPort> ports(count);
  for (size_t entry = 1; entry <= count; ++entry) {
    // Entry 1 goes to ports[0]. An unreadable name becomes empty and an unreadable number 0, but
    // the entry stays, so later ones keep their positions.
    ports[entry - 1].hub_name = key.text(hub_name_value(entry));
    ports[entry - 1].port_number = key.dword(real_num_value(entry)).value_or(0);
  }
  return ports;
}

// "SavedCount" goes last, so that it never counts entries not yet written.
bool PortMemoryStore::save(std::span<const RememberedPort> ports) const {
  // Both refusals come before the key is opened, so a rejected list changes nothing in the
  // registry.
  if (ports.size() > kMaxRememberedPorts) return false;
  for (const RememberedPort& port : ports) {
    if (port.hub_name.find_first_of("\r\n") != std::string::npos) return false;
  }
  RegistryKey key(file_, true);
  if (!key.open()) return false;
  for (size_t entry = 1; entry <= ports.size(); ++entry) {
    const RememberedPort& port = ports[entry - 1];
    if (!key.set_text(hub_name_value(entry), port.hub_name) ||
        !key.set_dword(real_num_value(entry), port.port_number)) {
      return false;
    }
  }
  // Entries past a shorter list are not deleted: after saving 5 and then 3, the values of 04 and
  // 05 remain, but the count of 3 keeps load from reading them.
  return key.set_dword(kSavedCountValue, static_cast<uint32_t>(ports.size()));
}

}  // namespace burnbox::platform
