#pragma once

#include "families/family_handler.h"

// Chips that take a parallel flash through a flash loader image the tool
// streams first, and a serial flash through the flash service.
namespace burnbox::families::loader_image {

const FamilyHandler& handler();

}  // namespace burnbox::families::loader_image
