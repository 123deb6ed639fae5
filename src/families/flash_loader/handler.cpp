#include "families/flash_loader/facts.h"
#include "families/flash_loader/flash_loader.h"
#include "families/flash_loader/job_step.h"

namespace burnbox::families::flash_loader {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{.name = "flash_loader", .facts = facts(), .download_in_job = &download_in_job};
  return kHandler;
}

}  // namespace burnbox::families::flash_loader
