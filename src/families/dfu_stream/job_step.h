#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families::dfu_stream {

// The single-camera job's download: the whole image through the boot code's
// stream.
single::StepOutcome download_in_job(single::FamilyStepJob& job);

}  // namespace burnbox::families::dfu_stream
