#pragma once

#include "families/family_handler.h"

// Chips with a boot block in front of their application on a parallel flash,
// both taken through the chip's loader in stages.
namespace burnbox::families::parallel_flash {

const FamilyHandler& handler();

}  // namespace burnbox::families::parallel_flash
