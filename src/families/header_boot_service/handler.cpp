#include "families/header_boot_service/facts.h"
#include "families/header_boot_service/header_boot_service.h"
#include "families/header_boot_service/job_step.h"

namespace burnbox::families::header_boot_service {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{
      .name = "header_boot_service", .facts = facts(), .download_in_job = &download_in_job};
  return kHandler;
}

}  // namespace burnbox::families::header_boot_service
