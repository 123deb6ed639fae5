#include "families/paged_service/facts.h"
#include "families/paged_service/paged_service.h"
#include "families/plain_download.h"

namespace burnbox::families::paged_service {

const FamilyHandler& handler() {
  static const FamilyHandler kHandler{
      .name = "paged_service", .facts = facts(), .download_in_job = &announced_plain_download};
  return kHandler;
}

const FamilyHandler& second_chip_handler() {
  static const FamilyHandler kHandler{
      .name = "paged_service", .facts = second_chip_facts(), .download_in_job = &announced_plain_download};
  return kHandler;
}

}  // namespace burnbox::families::paged_service
