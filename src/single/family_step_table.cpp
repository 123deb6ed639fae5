#include <array>

#include "single/job_worker.h"

namespace burnbox::single {
namespace {

struct FamilyStepRow {
  camera::FamilyCode family;
  StepOutcome (JobWorker::*step)();
};

}  // namespace

// Each family downloads its own way; a family without a row of its own takes
// the plain download.
StepOutcome JobWorker::run_family_step() {
  static constexpr std::array<FamilyStepRow, 5> kSteps{{
      {.family = 'k', .step = &JobWorker::family_step_k},
      {.family = 'm', .step = &JobWorker::family_step_m},
      {.family = 'j', .step = &JobWorker::family_step_j},
      {.family = 'l', .step = &JobWorker::family_step_l},
      {.family = 'n', .step = &JobWorker::family_step_n},
  }};
  for (const FamilyStepRow& row : kSteps) {
    if (row.family == setup_.family) return (this->*row.step)();
  }
  return family_step_others();
}

}  // namespace burnbox::single
