#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// One camera's lock for the length of a job, so that a camera being burned
// by one process of the station is never taken by another (processes started
// with -sa, or a repair command beside a window). The camera is named by its
// hub and hub port, which stay the same while it restarts into its loader and
// comes back with other ids. The lock is a flock on a file named after them
// in the user's runtime folder; the kernel releases it when the process ends,
// however it ends.
namespace burnbox::platform {

class CameraLock {
 public:
  // Takes the lock without waiting; nullopt when another holder (another
  // process, or another job of this one) has it. A lock file that cannot be
  // made gives a lock that holds nothing, as a process alone would run.
  static std::optional<CameraLock> try_take(std::string_view hub, int port);
  static std::optional<CameraLock> try_take(std::string_view hub, int port, const std::filesystem::path& folder);

  ~CameraLock();
  CameraLock(CameraLock&& other) noexcept;
  CameraLock& operator=(CameraLock&& other) noexcept;
  CameraLock(const CameraLock&) = delete;
  CameraLock& operator=(const CameraLock&) = delete;

  // "camera-1-1.3.lock" for port 3 of hub "1-1".
  static std::string file_name(std::string_view hub, int port);

  // Whether another process holds the camera's lock now: its job drives the
  // camera, which this process then leaves alone (not even counting it, as
  // that would take its interface in the middle of the other's job). A lock
  // this process holds is not another's.
  static bool held_elsewhere(std::string_view hub, int port);
  static bool held_elsewhere(std::string_view hub, int port, const std::filesystem::path& folder);

 private:
  CameraLock(int fd, std::string key);
  void release();
  int fd_ = -1;
  std::string key_;  // the lock file's path, while this process holds it
};

// How a camera is named in messages about its lock: "hub 1-1 port 3".
std::string camera_place(std::string_view hub, int port);

}  // namespace burnbox::platform
