#include "families/registry.h"

#include "families/dfu_stream/dfu_stream.h"
#include "families/dual_bank_service/dual_bank_service.h"
#include "families/facts_registry.h"
#include "families/flash_loader/flash_loader.h"
#include "families/header_boot_service/header_boot_service.h"
#include "families/loader_image/loader_image.h"
#include "families/paged_service/paged_service.h"
#include "families/paged_service_fixed_areas/paged_service_fixed_areas.h"
#include "families/parallel_flash/parallel_flash.h"
#include "families/plain_download.h"
#include "families/service_fixed_areas/service_fixed_areas.h"

namespace burnbox::families {
namespace {

// One line per family.
std::span<const FamilyHandler* const> registered() {
  static const FamilyHandler* const kFamilies[] = {
      &paged_service::handler(),
      &paged_service::second_chip_handler(),
      &paged_service_fixed_areas::handler(),
      &service_fixed_areas::handler(),
      &dfu_stream::handler(),
      &header_boot_service::handler(),
      &parallel_flash::handler(),
      &loader_image::handler(),
      &flash_loader::handler(),
      &dual_bank_service::handler(),
  };
  return kFamilies;
}

}  // namespace

std::span<const FamilyHandler* const> all_families() { return registered(); }

const FamilyHandler* find_family(camera::FamilyCode family) {
  for (const FamilyHandler* handler : registered()) {
    if (handler->facts.family == family) return handler;
  }
  return nullptr;
}

const FamilyHandler& handler_for(camera::FamilyCode family) {
  static const FamilyHandler kDefaultHandler{.name = "undecided",
                                             .facts = facts_for(camera::FamilyCode::kUndecided),
                                             .download_in_job = &announced_plain_download};
  const FamilyHandler* found = find_family(family);
  return found != nullptr ? *found : kDefaultHandler;
}

}  // namespace burnbox::families
