#pragma once

#include "camera/family_facts.h"

// The family's facts row, which camera/ answers through camera::facts_of.
namespace burnbox::families::paged_service {

const camera::FamilyFacts& facts();
const camera::FamilyFacts& second_chip_facts();

}  // namespace burnbox::families::paged_service
