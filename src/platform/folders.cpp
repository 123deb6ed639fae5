#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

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
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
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
  fs::path runtime = env_path("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return private_folder(runtime / "burnbox");
  fs::path home = env_path("HOME");
  return private_folder((home.empty() ? fs::path("/root") : home) / ".cache" / "burnbox" / "run");
}

fs::path temp_folder() {
  fs::path runtime = env_path("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return private_folder(runtime / "burnbox");
  fs::path home = env_path("HOME");
  return private_folder((home.empty() ? fs::path("/root") : home) / ".cache" / "burnbox" / "tmp");
}

bool replace_file_atomically(const fs::path& file, std::string_view bytes) {
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  struct stat old_stat {};
  if (::stat(file.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
  else ::fchmod(fd, 0644);
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(pattern.c_str(), file.c_str()) != 0) {
    ::unlink(pattern.c_str());
    return false;
  }
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace burnbox::platform
