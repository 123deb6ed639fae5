#pragma once

#include "camera/family_facts.h"

// The family's facts row, which camera/ answers through camera::facts_of.
namespace burnbox::families::paged_service_fixed_areas {

const camera::FamilyFacts& facts();

}  // namespace burnbox::families::paged_service_fixed_areas
