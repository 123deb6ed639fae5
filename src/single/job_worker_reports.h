#pragma once

#include <atomic>
#include <string>

#include "base/status.h"
#include "single/job_worker.h"
#include "single/window_camera.h"

namespace burnbox::single {

class JobRunnerHost;

// What a single-camera job's worker reports from its thread: passed on to
// the window, and kept for the job runner (whether the job passed, and how
// its camera's last opening went, which the next job checks).
class JobWorkerReports : public JobHost {
 public:
  explicit JobWorkerReports(JobRunnerHost& host) : host_(host) {}

  bool succeeded() const { return succeeded_; }
  void set_succeeded(bool succeeded) { succeeded_ = succeeded; }
  Status last_camera_status() const { return last_camera_status_; }

  void job_log(const std::string& text) override;
  void job_began() override;
  void camera_restarts() override;
  int listed_cameras() const override;
  void camera_opened(Status status) override { last_camera_status_ = status; }
  WindowCamera& replacement_camera() override;
  void job_ended(bool succeeded) override { succeeded_ = succeeded; }

 private:
  JobRunnerHost& host_;
  std::atomic<bool> succeeded_{false};
  std::atomic<Status> last_camera_status_{kOk};
};

}  // namespace burnbox::single
