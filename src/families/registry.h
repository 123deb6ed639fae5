#pragma once

#include <span>

#include "camera/family_code.h"
#include "families/family_handler.h"
#include "flash/xu_link.h"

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

// The handler of the family the camera's chip was decided to be.
const FamilyHandler& handler_for(const flash::XuLink& camera);

// The family whose cameras are opened and burned through the parallel
// flash loader when the settings ask for it (PF_Burn).
camera::FamilyCode parallel_flash_family();

// The family of a camera restarted into its flash loader, which opens only
// when asked for that family.
camera::FamilyCode flash_loader_family();

// Every family's stored code, in the registry's order ("fghijklmno").
const char* stored_codes();

}  // namespace burnbox::families
