#include "families/loader_image/facts.h"
#include "families/loader_image/job_step.h"
#include "families/loader_image/loader_image.h"

namespace burnbox::families::loader_image {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{.name = "loader_image", .facts = facts(), .download_in_job = &download_in_job};
  return kHandler;
}

}  // namespace burnbox::families::loader_image
