#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "camera/family_code.h"
#include "families/family_handler.h"

// The chip families the tool knows, one handler each. Callers ask the
// handler of a camera's family instead of testing its code.
namespace burnbox::families {

// Every family's handler, in the order of their stored codes.
std::span<const FamilyHandler* const> all_families();

// The handler of the family stored as `family`; nullptr for a code that no
// family has (undecided, or the "any" of a request).
const FamilyHandler* find_family(camera::FamilyCode family);

// The handler of `family`, or for a code no family has the defaults: the
// plain download through the flash service, with the default facts.
const FamilyHandler& handler_for(camera::FamilyCode family);

// The family whose cameras are opened and burned through the parallel
// flash loader when the settings ask for it (PF_Burn).
camera::FamilyCode parallel_flash_family();

// The family of a camera restarted into its flash loader, which opens only
// when asked for that family.
camera::FamilyCode flash_loader_family();

// The family of a chip by the identity it reports (register 0x20FF), or
// nullptr when no family takes it. `boot_request_marked` is asked only where
// two families share the identity.
const FamilyHandler* family_of_chip(uint8_t chip_identity, const std::function<bool()>& boot_request_marked);

// The family a chip's own signature decides, whatever its identity.
camera::FamilyCode family_by_signature();

// Whether a request for `wanted` opens a chip reporting `chip_identity`;
// a request for any family opens every chip.
bool request_opens_chip(camera::FamilyCode wanted, uint8_t chip_identity);

// Every family's stored code, in the registry's order ("fghijklmno").
const char* stored_codes();

}  // namespace burnbox::families
