#pragma once

#include "families/family_handler.h"

// Chips known by their own signature, whose flash service answers only with the
// programming interface on, which may hold two flash banks and restart twice
// after a download.
namespace burnbox::families::dual_bank_service {

const FamilyHandler& handler();

}  // namespace burnbox::families::dual_bank_service
