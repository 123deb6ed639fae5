#include "families/plain_download.h"
#include "families/service_fixed_areas/facts.h"
#include "families/service_fixed_areas/service_fixed_areas.h"

namespace burnbox::families::service_fixed_areas {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{
      .name = "service_fixed_areas", .facts = facts(), .download_in_job = &announced_plain_download};
  return kHandler;
}

}  // namespace burnbox::families::service_fixed_areas
