#pragma once

#include <span>

#include "camera/family_code.h"
#include "families/family_handler.h"

// The chip families the tool knows, one handler each: its name, its facts
// row and its step of the single-camera job. Callers ask the handler of a
// camera's family instead of testing its code.
namespace burnbox::families {

// Every family's handler, in the order of their stored codes.
std::span<const FamilyHandler* const> all_families();

// The handler of the family stored as `family`; nullptr for a code that no
// family has (undecided, or the "any" of a request).
const FamilyHandler* find_family(camera::FamilyCode family);

// The handler of `family`, or for a code no family has the defaults: the
// plain download through the flash service, with the default facts.
const FamilyHandler& handler_for(camera::FamilyCode family);

}  // namespace burnbox::families
