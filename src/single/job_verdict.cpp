#include "single/job_verdict.h"

namespace burnbox::single {

void JobVerdict::give(Kind kind, HubPort camera, std::string detail) {
  kind_ = kind;
  camera_ = std::move(camera);
  camera_left_ = false;
  detail_ = std::move(detail);
}

bool JobVerdict::belongs_to(const HubPort& camera) const {
  return given() && !camera_left_ && camera.hub_id == camera_.hub_id && camera.port == camera_.port;
}

}  // namespace burnbox::single
