#include "families/registry.h"
#include "single/family_step_job.h"
#include "single/job_worker.h"

namespace burnbox::single {

// Each family downloads its own way; its handler holds the step.
StepOutcome JobWorker::run_family_step() {
  // The job as the family's step sees it.
  class StepJob final : public FamilyStepJob {
   public:
    explicit StepJob(JobWorker& worker) : worker_(worker) {}
    JobSetup& setup() override { return worker_.setup_; }
    WindowCamera& camera() override { return worker_.camera(); }
    flash::DownloadReport& report() override { return worker_.report_; }
    void log(const std::string& text) override { worker_.host_->job_log(text); }
    void camera_restarts() override { worker_.host_->camera_restarts(); }
    void take_replacement_camera() override { worker_.setup_.camera = &worker_.host_->replacement_camera(); }
    Status refind_camera() override { return worker_.refind_camera(); }
    StepOutcome abort(const std::string& reason) override { return worker_.abort(reason); }
    Status set_flash_type_result() const override { return worker_.set_flash_type_result_; }

   private:
    JobWorker& worker_;
  };
  StepJob job(*this);
  return families::handler_for(setup_.family).download_in_job(job);
}

}  // namespace burnbox::single
