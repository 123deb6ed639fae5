#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/clock.h"
#include "device/device_port.h"
#include "sim/bench_files.h"
#include "sim/bench_state.h"
#include "sim/transfer_log.h"

namespace burnbox::sim {

// The device port over a bench folder: the cameras its description lists,
// with their flash files, on the bench's hubs. One process drives a bench at
// a time (the lock file). burnbox-sim may change the description meanwhile;
// the port notices, and cameras plugged or unplugged there, or restarting on
// their own, reach the listener as arrival and removal events from the
// port's watcher thread.
class BenchPort final : public device::DevicePort {
 public:
  static std::unique_ptr<BenchPort> open(const std::filesystem::path& dir, std::string& error);
  ~BenchPort() override;

  [[nodiscard]] Status list_video_functions(std::vector<device::UsbVideoFunction>& out) override;
  std::shared_ptr<device::CaptureFilter> open_controls(const device::UsbVideoFunction& function) override;
  std::unique_ptr<device::VideoSource> open_preview(const device::UsbVideoFunction& function) override;
  [[nodiscard]] Status open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) override;
  void set_event_listener(device::DeviceEventListener listener) override;
  bool uses_real_hardware() const override { return false; }

  // Brings the port up to date with the description now (the watcher does
  // this by itself when the file changes). False, keeping the bench as it
  // was, when the description cannot be read: on Windows a reader can meet
  // the file while burnbox-sim puts its new version in place.
  bool reload();

  // The cameras themselves, for another bus that carries them (the
  // emulated USB bus).
  std::shared_ptr<BenchState> state() const { return state_; }

 private:
  BenchPort(std::filesystem::path dir, std::unique_ptr<FileLock> lock);

  bool add_camera(const CameraConfig& config, std::string& error);
  std::vector<std::shared_ptr<TransferLog>> logs_for(const CameraConfig& config);
  void collect_changes(BenchCamera& camera, std::vector<device::DeviceEvent>& events);
  // The description file's write time and size, by which the watcher tells
  // that it changed.
  using DescriptionStamp = std::pair<std::filesystem::file_time_type::rep, uintmax_t>;
  static DescriptionStamp description_stamp(const std::filesystem::path& dir);
  // Runs until the port closes; `last_stamp` is the description's stamp from
  // before the port read it.
  void watch(DescriptionStamp last_stamp);
  // Waits up to `timeout` for the description to change or for wake();
  // true when the description was seen to change.
  bool wait_for_change(clock::Duration timeout);
  void process();
  void deliver(const std::vector<device::DeviceEvent>& events);
  void publish_states();
  void wake();

  std::shared_ptr<BenchState> state_;
  std::unique_ptr<FileLock> lock_;
  std::shared_ptr<TransferLog> bench_log_;
  std::map<std::string, std::weak_ptr<TransferLog>> logs_;
  std::vector<device::DeviceEvent> pending_;  // guarded by state_->mutex
  std::string published_;                     // the state file as last written (watcher only)

  std::recursive_mutex listener_mutex_;
  device::DeviceEventListener listener_;
  // One reload at a time, from reading the file to applying it: otherwise a
  // reload that read an older description could apply it after a newer one.
  std::mutex reload_mutex_;
  std::string reload_error_;  // of the last reload that failed (guarded by reload_mutex_)

#ifdef _WIN32
  void* change_notification_ = nullptr;  // HANDLE of the bench folder's changes
  void* wake_event_ = nullptr;           // HANDLE of an event
#else
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
#endif
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// The device port of the bench in `dir`; null with `error` naming the file
// (and line) at fault, or the bench being driven by another process.
std::unique_ptr<device::DevicePort> open_bench(const std::filesystem::path& dir, std::string& error);

}  // namespace burnbox::sim
