#include <array>

#include "single/burnbox_dlg.h"

namespace burnbox::single {
namespace {

struct FamilyStepRow {
  camera::FamilyCode family;
  StepOutcome (CBurnboxDlg::*step)();
};

}  // namespace

// Each family downloads its own way; a family without a row of its own takes
// the plain download.
StepOutcome CBurnboxDlg::run_family_step() {
  static constexpr std::array<FamilyStepRow, 5> kSteps{{
      {.family = 'k', .step = &CBurnboxDlg::family_step_k},
      {.family = 'm', .step = &CBurnboxDlg::family_step_m},
      {.family = 'j', .step = &CBurnboxDlg::family_step_j},
      {.family = 'l', .step = &CBurnboxDlg::family_step_l},
      {.family = 'n', .step = &CBurnboxDlg::family_step_n},
  }};
  for (const FamilyStepRow& row : kSteps) {
    if (row.family == familyCode) return (this->*row.step)();
  }
  return family_step_others();
}

}  // namespace burnbox::single
