#pragma once

#include <string_view>

#include "camera/family_facts.h"
#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families {

// What the single-camera job asks of one chip family: its name, its facts
// row and its download step. A family is added as a folder holding one of
// these, its facts row and its image rules, with a line in each registry.
struct FamilyHandler {
  // The family's name, that of its folder.
  std::string_view name;
  const camera::FamilyFacts& facts;
  // The single-camera job's download, after the job has prepared the image
  // and set the flash type.
  single::StepOutcome (*download_in_job)(single::FamilyStepJob& job);
};

}  // namespace burnbox::families
