#include "platform/profile.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "platform/folders.h"
#include "platform/read_file.h"

// Keys are read through Windows' own profile calls. Every write is this
// module's read-modify-write of the document, as on Linux, since the
// system's writer loses what an operator keeps in the file: it rewrites the
// whole file in its own layout (comments moved, blank lines dropped), deletes
// only the first of two copies of a section (so that the second one comes
// back into force), and rewrites a file of binary bytes. Writers of one file
// take turns through a mutex named after the file, so that writers in other
// threads or processes never lose each other's keys.
namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

std::wstring wide(std::string_view utf8) {
  std::u16string utf16 = utf8_to_utf16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(const wchar_t* text, size_t length) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The profile calls look a bare file name up in the Windows folder: a file
// of this product is always named with its folder.
std::wstring profile_path(const fs::path& file) {
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  return (ec ? file : absolute).wstring();
}

class FileWriteLock {
 public:
  explicit FileWriteLock(const fs::path& file) {
    std::wstring name = L"burnbox-profile:" + profile_path(file);
    for (wchar_t& c : name) {
      if (c == L'\\') c = L'/';
      c = static_cast<wchar_t>(::towlower(c));
    }
    mutex_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex_ != nullptr) ::WaitForSingleObject(mutex_, INFINITE);
  }
  ~FileWriteLock() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};

struct ProfileBytes {
  bool readable = true;
  bool exists = false;
  bool utf16 = false;
  // False when the bytes would not survive decoding and encoding again
  // (broken UTF-16), so that a write cannot damage what it does not change.
  bool round_trips = true;
  std::string text;  // UTF-8
};

std::string encode(const std::string& text, bool utf16) {
  if (!utf16) return text;
  std::vector<uint8_t> bytes = utf16le_bytes(utf8_to_utf16(text));
  return std::string(kUtf16LeBom) + std::string(bytes.begin(), bytes.end());
}

ProfileBytes load(const fs::path& file) {
  ProfileBytes result;
  std::error_code ec;
  if (!fs::exists(file, ec)) return result;
  std::string why;
  std::optional<std::vector<uint8_t>> bytes = read_regular_file(file, why);
  if (!bytes) {
    trace("profile: cannot read %s: %s\n", file.string().c_str(), why.c_str());
    result.readable = false;
    return result;
  }
  result.exists = true;
  std::string raw(bytes->begin(), bytes->end());
  if (raw.starts_with(kUtf16LeBom)) {
    result.utf16 = true;
    const auto* data = bytes->data() + kUtf16LeBom.size();
    result.text = utf16_to_utf8(utf16_from_le_bytes(data, bytes->size() - kUtf16LeBom.size()));
    result.round_trips = encode(result.text, true) == raw;
  } else {
    result.text = std::move(raw);
  }
  return result;
}

}  // namespace

ProfileDocument read_profile(const fs::path& file) { return ProfileDocument::parse(load(file).text); }

int get_private_profile_int(const fs::path& file, std::string_view section, std::string_view key, int default_value) {
  return static_cast<int>(
      ::GetPrivateProfileIntW(wide(section).c_str(), wide(key).c_str(), default_value, profile_path(file).c_str()));
}

std::string get_private_profile_string(const fs::path& file, std::string_view section, std::string_view key,
                                       std::string_view default_value, size_t buffer_chars) {
  if (buffer_chars == 0) return {};
  std::vector<wchar_t> buffer(buffer_chars);
  DWORD length =
      ::GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(default_value).c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), profile_path(file).c_str());
  return narrow(buffer.data(), length);
}

bool update_profile(const fs::path& file, const std::function<bool(ProfileDocument&)>& change) {
  FileWriteLock lock(file);
  ProfileBytes current = load(file);
  if (!current.readable) return false;
  ProfileDocument document = ProfileDocument::parse(current.text);
  std::string before = document.text();
  if (!change(document)) return false;
  std::string after = document.text();
  if (after == before && (current.exists || after.empty())) return true;
  if (!current.round_trips) {
    trace("profile: %s is not valid UTF-16; not written\n", file.string().c_str());
    return false;
  }
  return replace_file_atomically(file, encode(after, current.utf16));
}

bool write_private_profile_string(const fs::path& file, std::string_view section, std::string_view key,
                                  std::optional<std::string_view> value) {
  return update_profile(file, [&](ProfileDocument& document) {
    if (value.has_value()) return document.set(section, key, *value);
    document.erase_key(section, key);
    return true;
  });
}

bool delete_profile_section(const fs::path& file, std::string_view section) {
  return update_profile(file, [&](ProfileDocument& document) {
    document.erase_section(section);
    return true;
  });
}

std::vector<std::string> profile_section_keys(const fs::path& file, std::string_view section) {
  // The keys come as a list of strings each ended by a null, the list by a
  // second one; a list that does not fit is cut short two characters early.
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    DWORD length = ::GetPrivateProfileStringW(wide(section).c_str(), nullptr, L"", buffer.data(),
                                              static_cast<DWORD>(buffer.size()), profile_path(file).c_str());
    if (length + 2 < buffer.size()) {
      std::vector<std::string> keys;
      for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && buffer[end] != L'\0') ++end;
        keys.push_back(narrow(buffer.data() + at, end - at));
        at = end + 1;
      }
      return keys;
    }
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace burnbox::platform
