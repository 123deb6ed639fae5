#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families::loader_image {

// The single-camera job's download: a parallel flash through the streamed flash
// loader, a serial one through the flash service, after a restart into the boot
// code for the parts that need it.
single::StepOutcome download_in_job(single::FamilyStepJob& job);

}  // namespace burnbox::families::loader_image
