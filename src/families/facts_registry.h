#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "camera/family_code.h"
#include "camera/family_facts.h"

// The facts rows of the chip families the tool knows, one each. The camera
// layer answers camera::facts_of from them; callers ask a family's facts
// instead of testing its code.
namespace burnbox::families {

// Every family's facts row, in the order of their stored codes.
std::span<const camera::FamilyFacts* const> all_facts();

// The facts of the family stored as `family`; nullptr for a code that no
// family has (undecided, or the "any" of a request).
const camera::FamilyFacts* find_facts(camera::FamilyCode family);

// The facts of `family`, or for a code no family has the defaults.
const camera::FamilyFacts& facts_for(camera::FamilyCode family);

// The family whose cameras are opened and burned through the parallel
// flash loader when the settings ask for it (PF_Burn).
camera::FamilyCode parallel_flash_family();

// The family of a camera restarted into its flash loader, which opens only
// when asked for that family.
camera::FamilyCode flash_loader_family();

// The facts of the family of a chip by the identity it reports (register
// 0x20FF), or nullptr when no family takes it. `boot_request_marked` is
// asked only where two families share the identity.
const camera::FamilyFacts* family_of_chip(uint8_t chip_identity, const std::function<bool()>& boot_request_marked);

// The family a chip's own signature decides, whatever its identity.
camera::FamilyCode family_by_signature();

// Whether a request for `wanted` opens a chip reporting `chip_identity`;
// a request for any family opens every chip.
bool request_opens_chip(camera::FamilyCode wanted, uint8_t chip_identity);

// Every family's stored code, in the registry's order ("fghijklmno").
const char* stored_codes();

}  // namespace burnbox::families
