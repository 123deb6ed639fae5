#pragma once

#include "camera/family_facts.h"
#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families {

// Everything about one chip family that code outside its folder asks: its
// facts row and its own steps. A family is added as a folder holding one of
// these and a line in the registry.
struct FamilyHandler {
  const camera::FamilyFacts& facts;
  // The single-camera job's download, after the job has prepared the image
  // and set the flash type.
  single::StepOutcome (*download_in_job)(single::FamilyStepJob& job);
};

}  // namespace burnbox::families
