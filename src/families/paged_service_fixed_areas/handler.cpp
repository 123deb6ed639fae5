#include "families/paged_service_fixed_areas/facts.h"
#include "families/paged_service_fixed_areas/paged_service_fixed_areas.h"
#include "families/plain_download.h"

namespace burnbox::families::paged_service_fixed_areas {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{
      .name = "paged_service_fixed_areas", .facts = facts(), .download_in_job = &announced_plain_download};
  return kHandler;
}

}  // namespace burnbox::families::paged_service_fixed_areas
