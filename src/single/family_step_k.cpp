#include "base/clock.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "flash/flash_bytes.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {
namespace {

void clear_burn_bit(WindowCamera& cam) {
  uint8_t value = 0;
  // Best effort: the download that follows rewrites the header the bit guards.
  (void)cam.cam->read_register(camera::reg::kBurnControl, value);
  (void)cam.cam->write_register(camera::reg::kBurnControl, static_cast<uint8_t>(value & ~camera::reg::kBurnBit));
}

}  // namespace

// Family 'k' boots whatever header it finds: the header is cleared and the
// camera restarted before the download, so that a cut-off download leaves a
// camera that stays in its boot code.
StepOutcome JobWorker::family_step_k() {
  config::write_burn_log("    normal serial download");
  if (setup_.settings.ram_burn != 1) {
    clear_burn_bit(camera());
    flash::XuLink& link = camera().link();
    if (!camera::runs_flash_loader(camera().family())) {
      const uint8_t zeros[2] = {0, 0};
      if (flash::write_bytes(link, 0, 2, zeros) != kOk) return abort("\tclear flash fail.");
    }
    config::write_burn_log("\tReset Device before download.");
    if (!flash::reset_chip(link)) return abort("     *Reset fail, stop download.");
    host_->camera_restarts();
    camera().release();
    clock::sleep_ms(500);
    if (refind_camera() != kOk) return {.result = kFail, .aborted = true};
  }
  clear_burn_bit(camera());
  return plain_download();
}

}  // namespace burnbox::single
