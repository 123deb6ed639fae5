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

constexpr uint8_t high_nibble(uint8_t identity) { return static_cast<uint8_t>(identity >> 4); }

bool contains(std::span<const uint8_t> values, uint8_t value) {
  for (uint8_t v : values) {
    if (v == value) return true;
  }
  return false;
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

camera::FamilyCode parallel_flash_family() { return family_on_route(camera::DownloadRoute::kParallelFlash); }

camera::FamilyCode flash_loader_family() { return family_on_route(camera::DownloadRoute::kFlashLoader); }

const FamilyHandler* family_of_chip(uint8_t chip_identity, const std::function<bool()>& boot_request_marked) {
  const FamilyHandler* plain = nullptr;
  const FamilyHandler* marked = nullptr;
  for (const FamilyHandler* handler : registered()) {
    if (!contains(handler->facts.decided_by_high_nibbles, high_nibble(chip_identity))) continue;
    (handler->facts.decided_by_boot_request_mark ? marked : plain) = handler;
  }
  if (plain != nullptr) return marked != nullptr && boot_request_marked() ? marked : plain;
  for (const FamilyHandler* handler : registered()) {
    const camera::FamilyFacts& facts = handler->facts;
    if (!facts.takes_unclaimed_even_identities) continue;
    if (chip_identity % 2 == 0 || contains(facts.unclaimed_odd_identities, chip_identity)) return handler;
  }
  return nullptr;
}

camera::FamilyCode family_by_signature() {
  for (const FamilyHandler* handler : registered()) {
    if (handler->facts.decided_by_signature) return handler->facts.family;
  }
  return camera::FamilyCode::kUndecided;
}

bool request_opens_chip(camera::FamilyCode wanted, uint8_t chip_identity) {
  if (wanted == camera::kFamilyAny) return true;
  const FamilyHandler* handler = find_family(wanted);
  return handler != nullptr && contains(handler->facts.opened_by_high_nibbles, high_nibble(chip_identity));
}

const char* stored_codes() {
  static const std::string kCodes = [] {
    std::string codes;
    for (const FamilyHandler* handler : registered()) codes += camera::letter(handler->facts.family);
    return codes;
  }();
  return kCodes.c_str();
}

}  // namespace burnbox::families
