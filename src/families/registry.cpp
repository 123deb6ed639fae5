#include "families/registry.h"

#include <string>

#include "families/dfu_stream/dfu_stream.h"
#include "families/dual_bank_service/dual_bank_service.h"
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

constexpr camera::FamilyFacts kDefaultFacts{};
constexpr FamilyHandler kDefaultHandler{
    .name = "undecided", .facts = kDefaultFacts, .download_in_job = &announced_plain_download};

camera::FamilyCode family_on_route(camera::DownloadRoute route) {
  for (const FamilyHandler* handler : registered()) {
    if (handler->facts.route == route) return handler->facts.family;
  }
  return camera::FamilyCode::kUndecided;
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
  const FamilyHandler* found = find_family(family);
  return found != nullptr ? *found : kDefaultHandler;
}

const FamilyHandler& handler_for(const flash::XuLink& camera) { return handler_for(camera.family()); }

camera::FamilyCode parallel_flash_family() { return family_on_route(camera::DownloadRoute::kParallelFlash); }

camera::FamilyCode flash_loader_family() { return family_on_route(camera::DownloadRoute::kFlashLoader); }

const char* stored_codes() {
  static const std::string kCodes = [] {
    std::string codes;
    for (const FamilyHandler* handler : registered()) codes += camera::letter(handler->facts.family);
    return codes;
  }();
  return kCodes.c_str();
}

}  // namespace burnbox::families
