#pragma once

#include "camera/family_facts.h"

// The family's facts row, which camera/ answers through camera::facts_of.
namespace burnbox::families::header_boot_service {

const camera::FamilyFacts& facts();

}  // namespace burnbox::families::header_boot_service
