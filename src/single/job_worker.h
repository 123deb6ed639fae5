#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "camera/camera_identity.h"
#include "camera/family_code.h"
#include "config/log_file.h"
#include "config/window_settings.h"
#include "flash/download_job.h"
#include "flash/flash_type.h"
#include "single/family_step.h"
#include "single/window_camera.h"

namespace burnbox::single {

// What a job works with, fixed by the job runner when the job starts. The
// worker reads nothing else of the window while it runs; what the job
// changes here (the camera object after a restart, the flash type it settled
// on) the runner gives back to the window once the job has ended.
struct JobSetup {
  WindowCamera* camera = nullptr;
  std::vector<uint8_t> image;  // the prepared image, the job's own copy
  flash::FlashType flash_type{};
  flash::FlashType sf_type{};
  camera::FamilyCode family = camera::kFamilyAny;
  camera::CameraIdentity identity;  // kept up to date across restarts
  // The camera was found running the image after its restart, and the ids
  // and name in `identity` are the ones it came back with.
  bool came_back = false;
  uint16_t selected_vid = 0;  // the ids the camera was selected with
  uint16_t selected_pid = 0;
  bool rework = false;
  config::SingleWindowSettings settings;
  std::vector<uint8_t> string_block;  // family 'l': the identity and string block
  bool string_block_written = false;  // the block is in the camera's flash now
  config::RecordMode record_mode;
  int64_t start_time = 0;  // wall seconds when the operator started the job
};

// The job runner's side of a running job, called from the worker's thread.
class JobHost {
 public:
  virtual ~JobHost() = default;
  virtual void job_log(const std::string& text) = 0;
  // The worker has begun: the window stops its preview and marks itself busy.
  virtual void job_began() = 0;
  // The camera is about to restart: plugging must leave the cameras alone.
  virtual void camera_restarts() = 0;
  // How many cameras the window lists, for the search after a restart.
  virtual int listed_cameras() const = 0;
  // The status of the camera's last opening, which the next job checks.
  virtual void camera_opened(Status status) = 0;
  // A new camera object in place of the job's camera, after a restart into
  // the boot code.
  virtual WindowCamera& replacement_camera() = 0;
  // Called last, just before done() holds.
  virtual void job_ended(bool succeeded) = 0;
};

// One download job on its own thread: prepares the camera-specific parts of
// the image, runs the family's download step, and reports its progress and
// result.
class JobWorker {
 public:
  JobWorker() = default;
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  void start(JobSetup setup, JobHost& host);
  bool running() const { return thread_.joinable(); }
  // Waits for the thread; the setup's results may be read afterwards.
  void join();

  bool done() const { return done_; }
  bool succeeded() const { return succeeded_; }
  int percentage() const { return report_.percentage; }
  // The download status byte (flash::DownloadStatus).
  uint8_t status() const { return report_.status; }
  const JobSetup& setup() const { return setup_; }

 private:
  void run();
  StepOutcome prepare_camera_image();
  StepOutcome abort(const std::string& reason);
  StepOutcome run_family_step();
  // Finds the job's camera again after a restart, by its hub port.
  [[nodiscard]] Status refind_camera();
  // After the restart that ends a download: the camera is back on its port
  // and runs an image, not its boot code.
  [[nodiscard]] bool camera_runs_the_image();
  void note_came_back(const camera::CameraIdentity& found);
  std::optional<camera::CameraIdentity> look_at_the_port();

  WindowCamera& camera() { return *setup_.camera; }

  JobSetup setup_;
  JobHost* host_ = nullptr;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> succeeded_{false};
  flash::DownloadReport report_;  // status, percentage and checksum bytes the engine writes
  Status set_flash_type_result_ = kOk;
};

}  // namespace burnbox::single
