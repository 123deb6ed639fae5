#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return fs::current_path();
}

// Creates `dir` (and parents) and makes it private to the user.
fs::path private_folder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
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
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

}  // namespace

fs::path program_folder() {
  std::lock_guard lock(folder_mutex);
  if (!configured_program_folder.empty()) return configured_program_folder;
  fs::path home = env_path("BURNBOX_HOME");
  return home.empty() ? executable_folder() : home;
}

void set_program_folder(const fs::path& folder) {
  std::lock_guard lock(folder_mutex);
  configured_program_folder = folder;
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
  fs::path file = file_behind_links(requested);
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::string temporary =
      (folder / ("." + file.filename().string() + std::string(kTemporaryNaming.infix) + "XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    trace("replace %s: cannot create a file in %s: %s\n", file.c_str(), folder.c_str(), std::strerror(errno));
    return false;
  }
  copy_attributes(fd, file);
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

}  // namespace burnbox::platform
