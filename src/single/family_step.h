#pragma once

#include "base/status.h"

namespace burnbox::single {

// What a family's download step ends with: the download's result (0 for
// success), or an abort (the camera could not be cleared, reset or found
// again), which fails the job.
struct StepOutcome {
  Status result = kOk;
  bool aborted = false;
  // The download restarted the camera at its end, into what it wrote.
  bool restarted = false;
};

}  // namespace burnbox::single
