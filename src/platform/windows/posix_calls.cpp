#include "platform/windows/posix_calls.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int errno_from_last_error() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

OVERLAPPED at_offset(int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

// ReadFile and WriteFile take at most a DWORD; callers loop on short counts.
DWORD chunk(size_t count) { return static_cast<DWORD>(count > 0x40000000u ? 0x40000000u : count); }

}  // namespace

int open(const wchar_t* file, int flags, int mode) { return ::_wopen(file, flags, mode); }
int access(const wchar_t* file, int mode) { return ::_waccess(file, mode & (R_OK | W_OK)); }
int unlink(const wchar_t* file) { return ::_wunlink(file); }

// A file that another thread or process holds open cannot be replaced on
// Windows until it is closed; readers hold theirs for a moment only, so the
// replace is tried again for up to a second.
int rename(const wchar_t* from, const wchar_t* to) {
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 200) break;
    ::Sleep(5);
  }
  errno = errno_from_last_error();
  return -1;
}

FILE* fopen(const wchar_t* file, const char* mode) {
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return ::_wfopen(file, wide_mode.c_str());
}

// A folder cannot be opened as a descriptor here; its entries are written
// through by rename's MOVEFILE_WRITE_THROUGH.
int fsync(int fd) { return ::_commit(fd); }

ssize_t pread(int fd, void* buffer, size_t count, int64_t offset) {
  OVERLAPPED where = at_offset(offset);
  DWORD done = 0;
  if (::ReadFile(handle_of(fd), buffer, chunk(count), &done, &where)) return done;
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = errno_from_last_error();
  return -1;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) {
  OVERLAPPED where = at_offset(offset);
  DWORD done = 0;
  if (::WriteFile(handle_of(fd), buffer, chunk(count), &done, &where)) return done;
  errno = errno_from_last_error();
  return -1;
}

int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable.
int unsetenv(const char* name) { return ::_putenv_s(name, "") == 0 ? 0 : -1; }

int flock(int fd, int operation) {
  HANDLE file = handle_of(fd);
  OVERLAPPED whole = at_offset(0);
  if ((operation & LOCK_UN) != 0) {
    if (::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
  } else {
    DWORD flags = ((operation & LOCK_EX) != 0 ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                  ((operation & LOCK_NB) != 0 ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
  }
  errno = errno_from_last_error();
  return -1;
}
