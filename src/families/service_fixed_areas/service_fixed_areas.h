#pragma once

#include "families/family_handler.h"

// Chips written by their flash service, with a serial-number area at a fixed
// flash address, a type number in a sector of their own, and a flash loader
// told that the flash is a serial one.
namespace burnbox::families::service_fixed_areas {

const FamilyHandler& handler();

}  // namespace burnbox::families::service_fixed_areas
