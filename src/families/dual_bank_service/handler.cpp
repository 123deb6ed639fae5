#include "families/dual_bank_service/dual_bank_service.h"
#include "families/dual_bank_service/facts.h"
#include "families/plain_download.h"

namespace burnbox::families::dual_bank_service {

// This family's download is not announced in the burn log.
const FamilyHandler& handler() {
  static const FamilyHandler kHandler{
      .name = "dual_bank_service", .facts = facts(), .download_in_job = &plain_download};
  return kHandler;
}

}  // namespace burnbox::families::dual_bank_service
