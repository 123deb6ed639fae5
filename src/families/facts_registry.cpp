#include "families/facts_registry.h"

#include <string>

#include "families/dfu_stream/facts.h"
#include "families/dual_bank_service/facts.h"
#include "families/flash_loader/facts.h"
#include "families/header_boot_service/facts.h"
#include "families/loader_image/facts.h"
#include "families/paged_service/facts.h"
#include "families/paged_service_fixed_areas/facts.h"
#include "families/parallel_flash/facts.h"
#include "families/service_fixed_areas/facts.h"

namespace burnbox::families {
namespace {

// One line per family.
std::span<const camera::FamilyFacts* const> registered() {
  static const camera::FamilyFacts* const kFamilies[] = {
      &paged_service::facts(),
      &paged_service::second_chip_facts(),
      &paged_service_fixed_areas::facts(),
      &service_fixed_areas::facts(),
      &dfu_stream::facts(),
      &header_boot_service::facts(),
      &parallel_flash::facts(),
      &loader_image::facts(),
      &flash_loader::facts(),
      &dual_bank_service::facts(),
  };
  return kFamilies;
}

constexpr camera::FamilyFacts kDefaultFacts{};

camera::FamilyCode family_on_route(camera::DownloadRoute route) {
  for (const camera::FamilyFacts* facts : registered()) {
    if (facts->route == route) return facts->family;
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

std::span<const camera::FamilyFacts* const> all_facts() { return registered(); }

const camera::FamilyFacts* find_facts(camera::FamilyCode family) {
  for (const camera::FamilyFacts* facts : registered()) {
    if (facts->family == family) return facts;
  }
  return nullptr;
}

const camera::FamilyFacts& facts_for(camera::FamilyCode family) {
  const camera::FamilyFacts* found = find_facts(family);
  return found != nullptr ? *found : kDefaultFacts;
}

camera::FamilyCode parallel_flash_family() { return family_on_route(camera::DownloadRoute::kParallelFlash); }

camera::FamilyCode flash_loader_family() { return family_on_route(camera::DownloadRoute::kFlashLoader); }

const camera::FamilyFacts* family_of_chip(uint8_t chip_identity, const std::function<bool()>& boot_request_marked) {
  const camera::FamilyFacts* plain = nullptr;
  const camera::FamilyFacts* marked = nullptr;
  for (const camera::FamilyFacts* facts : registered()) {
    if (!contains(facts->decided_by_high_nibbles, high_nibble(chip_identity))) continue;
    (facts->decided_by_boot_request_mark ? marked : plain) = facts;
  }
  if (plain != nullptr) return marked != nullptr && boot_request_marked() ? marked : plain;
  for (const camera::FamilyFacts* facts : registered()) {
    if (!facts->takes_unclaimed_even_identities) continue;
    if (chip_identity % 2 == 0 || contains(facts->unclaimed_odd_identities, chip_identity)) return facts;
  }
  return nullptr;
}

camera::FamilyCode family_by_signature() {
  for (const camera::FamilyFacts* facts : registered()) {
    if (facts->decided_by_signature) return facts->family;
  }
  return camera::FamilyCode::kUndecided;
}

bool request_opens_chip(camera::FamilyCode wanted, uint8_t chip_identity) {
  if (wanted == camera::kFamilyAny) return true;
  const camera::FamilyFacts* facts = find_facts(wanted);
  return facts != nullptr && contains(facts->opened_by_high_nibbles, high_nibble(chip_identity));
}

const char* stored_codes() {
  static const std::string kCodes = [] {
    std::string codes;
    for (const camera::FamilyFacts* facts : registered()) codes += camera::letter(facts->family);
    return codes;
  }();
  return kCodes.c_str();
}

}  // namespace burnbox::families
