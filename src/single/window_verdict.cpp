#include "single/single_window.h"

// The status panel's verdict: the last job's, shown for its camera until the
// operator moves on to another camera or starts another job.
namespace burnbox::single {

void SingleWindow::give_job_verdict(bool passed, const std::string& detail) {
  verdict_.give(passed ? JobVerdict::Kind::kPassed : JobVerdict::Kind::kFailed,
                {.hub_id = selection_.identity.hub_id, .port = selection_.identity.port}, detail);
  show_job_verdict();
}

void SingleWindow::show_job_verdict() {
  const bool passed = verdict_.kind() == JobVerdict::Kind::kPassed;
  status_state_ = passed ? kStateSuccess : kStateFail;
  show_status(passed ? pictures::kSuccess : pictures::kFail);
  window_->set_text(ids::kStatusPanel, verdict_.detail());
}

void SingleWindow::clear_job_verdict() {
  verdict_.clear();
  window_->set_text(ids::kStatusPanel, "");
  preview_.clear_verdict();
}

// The list is rebuilt after every job and its camera selected again: its
// verdict stays, with the bar at the job's end. Any other camera starts
// neutral, its bar at 0.
void SingleWindow::show_selection_status() {
  camera::CameraIdentity id;
  const bool same_camera = selection_.camera != nullptr && selection_.camera->opened() &&
                           selection_.camera->cam->read_identity(id) == kOk &&
                           verdict_.belongs_to({.hub_id = id.hub_id, .port = id.port});
  if (same_camera) {
    show_job_verdict();
    window_->set_progress(ids::kProgress, 100);
    return;
  }
  clear_job_verdict();
  status_state_ = kStateIdle;
  show_status(pictures::kNeutral);
  window_->set_progress(ids::kProgress, 0);
}

// The panel keeps showing a verdict whose camera has left the bus (nothing
// else is selected then); the camera next listed on its port is another.
void SingleWindow::note_verdict_camera_presence() {
  if (verdict_.given() && device_changes_.row_of(verdict_.camera()) < 0) verdict_.camera_left();
}

}  // namespace burnbox::single
