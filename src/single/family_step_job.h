#pragma once

#include <string>

#include "base/status.h"
#include "flash/download_job.h"
#include "single/family_step.h"
#include "single/job_worker.h"
#include "single/window_camera.h"

namespace burnbox::single {

// What a family's download step may use of the running job: its setup, the
// camera, the progress bytes, and the job's own restart and abort handling.
// Called on the job's thread only.
class FamilyStepJob {
 public:
  virtual ~FamilyStepJob() = default;
  virtual JobSetup& setup() = 0;
  virtual WindowCamera& camera() = 0;
  virtual flash::DownloadReport& report() = 0;
  // A line for the window's log.
  virtual void log(const std::string& text) = 0;
  // The camera is about to restart: plugging must leave the cameras alone.
  virtual void camera_restarts() = 0;
  // After a restart into the boot code the job goes on with a new camera object.
  virtual void take_replacement_camera() = 0;
  // Finds the job's camera again after a restart, by its hub port.
  [[nodiscard]] virtual Status refind_camera() = 0;
  // Logs the reason and fails the job.
  virtual StepOutcome abort(const std::string& reason) = 0;
  // What setting the job's flash type answered before the step.
  virtual Status set_flash_type_result() const = 0;
};

}  // namespace burnbox::single
