#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families::flash_loader {

// The single-camera job's download: the camera's calibration (and on rework its
// serial area) carried over here, then the download, then the settings that
// take effect at the restart.
single::StepOutcome download_in_job(single::FamilyStepJob& job);

}  // namespace burnbox::families::flash_loader
