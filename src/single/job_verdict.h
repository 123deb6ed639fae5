#pragma once

#include <string>

#include "single/download_walk.h"

namespace burnbox::single {

// What the status panel says about the last job: passed or failed, with
// why, for the one camera the job ran on. It is shown again when the same
// camera is selected again after its job (the list is rebuilt after every
// job) and dropped once the operator moves on to another camera or job.
class JobVerdict {
 public:
  enum class Kind { kNone, kPassed, kFailed };

  void give(Kind kind, HubPort camera, std::string detail);
  void clear() { *this = {}; }
  // A later fact about the same job (the preview's end) replaces the detail.
  void set_detail(std::string detail) { detail_ = std::move(detail); }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  bool given() const { return kind_ != Kind::kNone; }
  // A camera on the verdict's port after one of the list's rebuilds did not
  // list it is another camera, plugged in since.
  const HubPort& camera() const { return camera_; }
  void camera_left() { camera_left_ = true; }
  bool belongs_to(const HubPort& camera) const;

 private:
  Kind kind_ = Kind::kNone;
  HubPort camera_;
  bool camera_left_ = false;
  std::string detail_;
};

}  // namespace burnbox::single
