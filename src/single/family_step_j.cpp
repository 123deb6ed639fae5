#include "config/burn_log.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {

// Family 'j' takes the whole image through its loader's stream.
StepOutcome SingleWindow::family_step_j() {
  config::WriteBurnLog(" Korvex Puma download");
  return {.result = engine::download_dfu_puma(*selectedCamera, image.bytes, flashType, job_)};
}

}  // namespace burnbox::single
