#include "families/parallel_flash/facts.h"
#include "families/parallel_flash/job_step.h"
#include "families/parallel_flash/parallel_flash.h"

namespace burnbox::families::parallel_flash {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{.name = "parallel_flash", .facts = facts(), .download_in_job = &download_in_job};
  return kHandler;
}

}  // namespace burnbox::families::parallel_flash
