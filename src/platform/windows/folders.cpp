/*
 * Decides where the program keeps its files on Windows and replaces whole files in one step. The
 * program folder is the one set at run time, else the one from the environment, else the
 * executable's own; a mutex guards the set value. The temporary and runtime folders are made when
 * asked for and creation errors are dropped, so private_folder_problem tells whether they can be
 * used. replace_file_atomically and replace_private_file differ in what they check first, then
 * share replace_file. Failed opens and replacements leave their reason in errno.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/stale_temporaries.h"
#include "base/text.h"
#include "base/trace.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

// Guards configured_program_folder, where an empty path means that none was set. The mutex is not
// recursive, so code holding it must not call program_folder.
std::mutex folder_mutex;
fs::path configured_program_folder;

// ".NAME." and up to ten digits of a random number.
constexpr TemporaryNaming kReplaceNaming{.infix = ".", .suffix_length = 10, .digits_only = true};

fs::path executable_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // A path that does not fit is cut off and the call returns the full buffer size, so only a
    // length below that size is a whole path. The buffer doubles until then: 260, 520, 1040
    // characters.
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fs::current_path();
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

fs::path env_path(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  // A variable set to nothing counts as not set, so callers need only test for an empty path.
  return value != nullptr && *value != L'\0' ? fs::path(value) : fs::path();
}

fs::path windows_temp_path() {
  // A longer path than the buffer makes the call return the length it needs
  // and write nothing: ask again with that length.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    buffer.assign(length, L'\0');
    length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  // On success the length leaves out the terminating null. A path of 300 characters makes the
  // first call return 301, the second 300, and the resize below drops the null.
  if (length == 0 || length > buffer.size()) return fs::current_path();
  buffer.resize(length);
  return fs::path(buffer);
}

// The product's own folder inside the user's temporary folder, which
// Windows keeps in the user's profile, readable by that user alone.
fs::path own_folder(const fs::path& parent) {
  fs::path folder = parent / "burnbox";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

std::string last_error_text(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system allocates the message, hence the pointer passed by address above and LocalFree
  // below. A code without a message text is given as its number.
  std::string result = length == 0 ? "error " + std::to_string(error)
                                   : trim(utf16_to_utf8(std::u16string(reinterpret_cast<char16_t*>(text), length)));
  if (text != nullptr) ::LocalFree(text);
  return result;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so 3 GiB go out as three writes of 1 GiB. A write that succeeds
    // with no bytes done counts as failure, or the loop would never end.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &done, nullptr) || done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

// The file's contents go to a temporary file beside it, flushed to the disk,
// which then takes the old file's place in one step: ReplaceFileW keeps the
// old file's attributes and security, MoveFileExW serves when there is none.
bool replace_file(const fs::path& file, std::string_view bytes) {
  std::random_device random;
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // The temporary file shares the target's folder so that the final step is a rename within one
  // volume. "a.ini" gives a name like ".a.ini.1234567"; this shape has to agree with
  // kReplaceNaming, which the cleanup at the end is given.
  fs::path temporary = folder / (L"." + file.filename().wstring() + L"." + std::to_wstring(random()));
  // CREATE_NEW fails if the name is taken, so no existing file is overwritten, and share mode 0
  // keeps others out while the contents are incomplete.
  HANDLE handle =
      ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    trace("replace %s: cannot create a file beside it: %s\n", file.string().c_str(),
          last_error_text(::GetLastError()).c_str());
    errno = EACCES;
    return false;
  }
  // The flush has to come before the replacement, or a power loss could leave the final name on
  // contents that never reached the disk.
  bool ok = write_all(handle, bytes) && ::FlushFileBuffers(handle);
  ::CloseHandle(handle);
  if (ok) {
    std::error_code ec;
    // A reader holding the old file open holds up its replacement for a
    // moment: the replace is tried again for up to a second.
    for (int attempt = 0;; ++attempt) {
      // Asked again in each round, as the old file may appear or vanish between attempts and that
      // decides which call fits.
      if (fs::exists(file, ec)) {
        ok = ::ReplaceFileW(file.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr) != 0;
      } else {
        ok = ::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      }
      DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
      // These three errors can pass once a reader closes the file; any other ends the loop at
      // once. 200 pauses of 5 ms make up the second.
      if (ok ||
          (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
           error != ERROR_UNABLE_TO_REMOVE_REPLACED) ||
          attempt >= 200) {
        break;
      }
      ::Sleep(5);
    }
  }
  if (!ok) {
    // Fetched before DeleteFileW, which can overwrite the thread's last error.
    DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    trace("replace %s: %s\n", file.string().c_str(), last_error_text(error).c_str());
    errno = EIO;
    return false;
  }
  remove_stale_temporaries(file, kReplaceNaming);
  return true;
}

}  // namespace

fs::path program_folder() {
  std::lock_guard lock(folder_mutex);
  if (!configured_program_folder.empty()) return configured_program_folder;
  fs::path home = env_path(L"BURNBOX_HOME");
  return home.empty() ? executable_folder() : home;
}

void set_program_folder(const fs::path& folder) {
  std::lock_guard lock(folder_mutex);
  configured_program_folder = folder;
}

// An installed program lives under Program Files, which users may not write.
bool is_system_folder(const fs::path& folder) { return ::_waccess(folder.c_str(), 2) != 0; }

// Follows the same order of sources as program_folder, and the two must change together. A folder
// that was set or named in the environment is accepted here without a test; an empty result means
// no problem.
std::string program_folder_problem() {
  {
    std::lock_guard lock(folder_mutex);
    if (!configured_program_folder.empty()) return {};
  }
  if (!env_path(L"BURNBOX_HOME").empty()) return {};
  const fs::path folder = executable_folder();
  if (!is_system_folder(folder)) return {};
  return "no program folder is given, and the program's own folder " + folder.string() +
         " is one this user may not write, where burnbox keeps no settings, rule files, logs or results: give "
         "--home DIR or set BURNBOX_HOME to a station folder of your own";
}

fs::path runtime_folder() { return own_folder(windows_temp_path()); }

fs::path temp_folder() { return own_folder(windows_temp_path()); }

// Returns an empty string when the folder will do. The attributes are those of a link itself, not
// of its target, and the link test comes before the folder test because a link to a folder carries
// both attributes.
std::string private_folder_problem(const fs::path& folder) {
  DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot be made: " + last_error_text(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a folder";
  return {};
}

std::string check_private_folders() {
  // Calling the two functions tries to make the folders, so one still missing in the check below
  // could not be made. Both name the same path on Windows.
  for (const fs::path& folder : {temp_folder(), runtime_folder()}) {
    const std::string problem = private_folder_problem(folder);
    if (problem.empty()) continue;
    return "the private folder " + folder.string() + " " + problem +
           ": its files could be another account's; remove it (it is made again) or set TMP to a folder of your own";
  }
  return {};
}

int open_in_temp_folder(std::string_view name, int flags) {
  const fs::path folder = temp_folder();
  if (!private_folder_problem(folder).empty()) {
    errno = EPERM;
    return -1;
  }
  const fs::path file = folder / fs::path(utf8_to_utf16(name));
  DWORD attributes = ::GetFileAttributesW(file.c_str());
  // O_NOFOLLOW is 0 in this build, so links are looked for here and refused with ELOOP, as a POSIX
  // open would do. A file that does not exist yet passes, leaving its creation to `flags`.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    errno = ELOOP;
    return -1;
  }
  return ::_wopen(file.c_str(), flags | _O_NOINHERIT | _O_BINARY, 0600);
}

fs::path config_folder() {
  fs::path appdata = env_path(L"APPDATA");
  // Without APPDATA the settings go under the temporary folder. A failed creation is not reported
  // here; it shows when a file in the folder is opened.
  fs::path folder = (appdata.empty() ? windows_temp_path() : appdata) / "burnbox";
  std::error_code error;
  fs::create_directories(folder, error);
  return folder;
}

fs::path file_behind_links(const fs::path& file) {
  std::error_code error;
  // symlink_status looks at the link itself. A path that does not exist, or that cannot be
  // resolved below, comes back as it was given.
  if (!fs::exists(fs::symlink_status(file, error))) return file;
  fs::path target = fs::weakly_canonical(file, error);
  return error ? file : target;
}

bool replace_file_atomically(const fs::path& requested, std::string_view bytes) {
  std::error_code ec;
  // Replacing works on a name, so a link would itself be swapped for a plain file. Its target is
  // replaced instead and the link stays; if it cannot be resolved, the requested name is used.
  fs::path file = fs::is_symlink(requested, ec) ? fs::canonical(requested, ec) : requested;
  if (ec) file = requested;
  return replace_file(file, bytes);
}

bool replace_private_file(const fs::path& file, std::string_view bytes) {
  // EPERM marks a refused folder, apart from the EACCES and EIO that replace_file sets. Links in
  // `file` are not followed here.
  if (!private_folder_problem(file.parent_path()).empty()) {
    errno = EPERM;
    return false;
  }
  return replace_file(file, bytes);
}

}  // namespace burnbox::platform
