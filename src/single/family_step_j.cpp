#include "config/burn_log.h"
#include "single/burnbox_dlg.h"
#include "single/engine_calls.h"

namespace burnbox::single {

// Family 'j' takes the whole image through its loader's stream.
StepOutcome CBurnboxDlg::family_step_j() {
  config::WriteBurnLog(" Korvex Puma download");
  return {.result = engine::download_dfu_puma(*selectedCamera, image.bytes, flashType, job_)};
}

}  // namespace burnbox::single
