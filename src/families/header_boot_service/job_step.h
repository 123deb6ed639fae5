#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families::header_boot_service {

// The single-camera job's download: unless RamBurn, the header is cleared and
// the camera restarted first, so that a cut-off download leaves a camera that
// stays in its boot code.
single::StepOutcome download_in_job(single::FamilyStepJob& job);

}  // namespace burnbox::families::header_boot_service
