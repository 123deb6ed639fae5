#pragma once

#include "single/family_step.h"

namespace burnbox::single {
class FamilyStepJob;
}

namespace burnbox::families {

// The download through the camera's flash service, which restarts the camera
// afterwards; with ClearAllFlash the whole part is erased. Shared by every
// family whose flash the service writes.
single::StepOutcome plain_download(single::FamilyStepJob& job);

// The plain download, announced in the burn log as the families without a
// step of their own announce it.
single::StepOutcome announced_plain_download(single::FamilyStepJob& job);

}  // namespace burnbox::families
