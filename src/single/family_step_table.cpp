#include <array>

#include "single/single_window.h"

namespace burnbox::single {
namespace {

struct FamilyStepRow {
  camera::FamilyCode family;
  StepOutcome (SingleWindow::*step)();
};

}  // namespace

// Each family downloads its own way; a family without a row of its own takes
// the plain download.
StepOutcome SingleWindow::run_family_step() {
  static constexpr std::array<FamilyStepRow, 5> kSteps{{
      {.family = 'k', .step = &SingleWindow::family_step_k},
      {.family = 'm', .step = &SingleWindow::family_step_m},
      {.family = 'j', .step = &SingleWindow::family_step_j},
      {.family = 'l', .step = &SingleWindow::family_step_l},
      {.family = 'n', .step = &SingleWindow::family_step_n},
  }};
  for (const FamilyStepRow& row : kSteps) {
    if (row.family == familyCode) return (this->*row.step)();
  }
  return family_step_others();
}

}  // namespace burnbox::single
