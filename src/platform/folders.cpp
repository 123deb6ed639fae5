#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/stale_temporaries.h"
#include "base/trace.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

std::mutex folder_mutex;
fs::path configured_program_folder;

fs::path executable_folder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : exe.parent_path();
}

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? fs::path(value) : fs::path();
}

// The XDG variables count only when they hold an absolute path.
fs::path xdg_path(const char* name) {
  fs::path path = env_path(name);
  return path.is_absolute() ? path : fs::path();
}

fs::path user_home() {
  fs::path home = env_path("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A return of 0 with `found` still null means that the user has no entry, so both are tested.
  // `pw_dir` points into `buffer`; the returned path copies it before the buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return fs::current_path();
}

// Creates `dir` (and its parents) private to the user when it is missing;
// one that exists is taken as it is, and checked by its users.
fs::path private_folder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir.parent_path(), error);
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

std::string folder_problem_of(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != ::geteuid()) {
    return "belongs to another user (uid " + std::to_string(info.st_uid) + ", not " + std::to_string(::geteuid()) + ")";
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("is open to other users (mode ") + mode + ", not 0700)";
  }
  return {};
}

// The temporary folder opened for openat, when it is private; -1 with errno
// EPERM when it is not.
int open_private_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !folder_problem_of(info).empty()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal may interrupt the call before a byte is written, which is no failure. A short write
    // is normal too: the loop drops what was taken and goes on with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The new file takes over the old one's permissions and, where the process may
// give it, its owner: a settings file edited by a root-run tool stays the
// operator's.
void copy_attributes(int fd, const fs::path& file) {
  struct stat old {};
  // With no old file to copy from, the mode becomes 0644, because mkostemp creates files readable
  // by their owner only.
  if (::stat(file.c_str(), &old) != 0) {
    ::fchmod(fd, 0644);
    return;
  }
  ::fchmod(fd, old.st_mode & 07777);
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not permitted for an unprivileged process; the file stays ours.
    }
  }
}

// mkostemp's six letters and digits after ".NAME.".
constexpr TemporaryNaming kTemporaryNaming{.infix = ".", .suffix_length = 6};

void sync_folder(const fs::path& folder) {
  // Makes the rename itself durable. Failures are ignored, since the new file is already in place
  // by then.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

// A private file is written 0600 and never takes a link's target for its
// attributes.
bool replace_file(const fs::path& file, std::string_view bytes, bool private_file) {
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::string temporary =
      (folder / ("." + file.filename().string() + std::string(kTemporaryNaming.infix) + "XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    trace("replace %s: cannot create a file in %s: %s\n", file.c_str(), folder.c_str(), std::strerror(errno));
    return false;
  }
  if (private_file) {
    ::fchmod(fd, 0600);
  } else {
    copy_attributes(fd, file);
  }
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    int error = errno;
    ::unlink(temporary.c_str());
    trace("replace %s: %s\n", file.c_str(), std::strerror(error));
    errno = error;
    return false;
  }
  sync_folder(folder);
  remove_stale_temporaries(file, kTemporaryNaming);
  return true;
}

}  // namespace

fs::path program_folder() {
  std::lock_guard lock(folder_mutex);
  // An empty path means not configured, so setting an empty one brings back the environment
  // variable and the executable's folder.
  if (!configured_program_folder.empty()) return configured_program_folder;
  fs::path home = env_path("BURNBOX_HOME");
  return home.empty() ? executable_folder() : home;
}

void set_program_folder(const fs::path& folder) {
  std::lock_guard lock(folder_mutex);
  configured_program_folder = folder;
}

bool is_system_folder(const fs::path& folder) {
  const fs::path usr = "/usr";
  const fs::path absolute = folder.lexically_normal();
  auto [end, _] = std::mismatch(usr.begin(), usr.end(), absolute.begin(), absolute.end());
  if (end == usr.end()) return true;
  return ::access(folder.c_str(), W_OK) != 0;
}

std::string program_folder_problem() {
  {
    std::lock_guard lock(folder_mutex);
    if (!configured_program_folder.empty()) return {};
  }
  if (!env_path("BURNBOX_HOME").empty()) return {};
  const fs::path folder = executable_folder();
  if (!is_system_folder(folder)) return {};
  return "no program folder is given, and the program's own folder " + folder.string() +
         " is a system folder, where burnbox keeps no settings, rule files, logs or results: give --home DIR or "
         "set BURNBOX_HOME to a station folder of your own (for instance /srv/burnbox/line1, made from "
         "/usr/share/burnbox/demo/station; see burnbox-station(5))";
}

fs::path runtime_folder() {
  fs::path runtime = xdg_path("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return private_folder(runtime / "burnbox");
  return private_folder(user_home() / ".cache" / "burnbox" / "run");
}

fs::path temp_folder() {
  fs::path runtime = xdg_path("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return private_folder(runtime / "burnbox");
  return private_folder(user_home() / ".cache" / "burnbox" / "tmp");
}

std::string private_folder_problem(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::string("cannot be made: ") + std::strerror(errno);
  return folder_problem_of(info);
}

std::string check_private_folders() {
  for (const fs::path& folder : {temp_folder(), runtime_folder()}) {
    const std::string problem = private_folder_problem(folder);
    if (problem.empty()) continue;
    return "the private folder " + folder.string() + " " + problem +
           ": its files could be another account's; remove it (it is made again, mode 0700) or set "
           "XDG_RUNTIME_DIR to a folder of your own";
  }
  return {};
}

int open_in_temp_folder(std::string_view name, int flags) {
  int dir_fd = open_private_folder(temp_folder());
  if (dir_fd < 0) return -1;
  const std::string file(name);
  int fd = ::openat(dir_fd, file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int error = errno;
  ::close(dir_fd);
  errno = error;
  return fd;
}

fs::path config_folder() {
  fs::path config = xdg_path("XDG_CONFIG_HOME");
  fs::path folder = (config.empty() ? user_home() / ".config" : config) / "burnbox";
  std::error_code error;
  fs::create_directories(folder, error);
  return folder;
}

fs::path file_behind_links(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) return file;
  fs::path target = fs::weakly_canonical(file, error);
  return error ? file : target;
}

bool replace_file_atomically(const fs::path& requested, std::string_view bytes) {
  // A link to the file stays a link: the file it leads to is the one replaced.
  return replace_file(file_behind_links(requested), bytes, false);
}

bool replace_private_file(const fs::path& file, std::string_view bytes) {
  if (!private_folder_problem(file.parent_path()).empty()) {
    errno = EPERM;
    return false;
  }
  return replace_file(file, bytes, true);
}

}  // namespace burnbox::platform
