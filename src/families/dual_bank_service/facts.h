#pragma once

#include "camera/family_facts.h"

// The family's facts row, which camera/ answers through camera::facts_of.
namespace burnbox::families::dual_bank_service {

const camera::FamilyFacts& facts();

}  // namespace burnbox::families::dual_bank_service
