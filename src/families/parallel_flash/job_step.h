#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families::parallel_flash {

// The single-camera job's download: the identity and string block, then the
// boot block when either side needs it, then the whole image through the
// loader.
single::StepOutcome download_in_job(single::FamilyStepJob& job);

}  // namespace burnbox::families::parallel_flash
