#pragma once

#include "families/family_handler.h"

// Chips that restart into a flash loader, which knows its part, keeps the
// camera's own areas and takes the image.
namespace burnbox::families::flash_loader {

const FamilyHandler& handler();

}  // namespace burnbox::families::flash_loader
