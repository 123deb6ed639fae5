#pragma once

#include "families/family_handler.h"

// Chips written by their flash service like the paged ones, whose serial-number
// area lies at a fixed flash address and whose type number sits in a sector of
// its own.
namespace burnbox::families::paged_service_fixed_areas {

const FamilyHandler& handler();

}  // namespace burnbox::families::paged_service_fixed_areas
