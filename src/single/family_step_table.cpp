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
      {.family = camera::FamilyCode::kK, .step = &JobWorker::family_step_k},
      {.family = camera::FamilyCode::kM, .step = &JobWorker::family_step_m},
      {.family = camera::FamilyCode::kJ, .step = &JobWorker::family_step_j},
      {.family = camera::FamilyCode::kL, .step = &JobWorker::family_step_l},
      {.family = camera::FamilyCode::kN, .step = &JobWorker::family_step_n},
  }};
  for (const FamilyStepRow& row : kSteps) {
    if (row.family == setup_.family) return (this->*row.step)();
  }
  return family_step_others();
}

}  // namespace burnbox::single
