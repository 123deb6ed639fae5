#include "families/header_boot_service/job_step.h"

#include "base/clock.h"
#include "base/discard.h"
#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "config/burn_log.h"
#include "families/plain_download.h"
#include "flash/chip_reset.h"
#include "flash/flash_bytes.h"
#include "single/family_step_job.h"

namespace burnbox::families::header_boot_service {
namespace {

void clear_burn_bit(single::WindowCamera& cam) {
  uint8_t value = 0;
  discard(cam.cam->read_register(camera::reg::kBurnControl, value),
          "best effort: the download that follows rewrites the header the bit guards");
  discard(cam.cam->write_register(camera::reg::kBurnControl, static_cast<uint8_t>(value & ~camera::reg::kBurnBit)),
          "best effort: the download that follows rewrites the header the bit guards");
}

}  // namespace

single::StepOutcome download_in_job(single::FamilyStepJob& job) {
  config::write_burn_log("    normal serial download");
  if (job.setup().settings.burn.ram_burn != 1) {
    clear_burn_bit(job.camera());
    flash::XuLink& link = job.camera().link();
    if (!camera::runs_flash_loader(job.camera().family())) {
      const uint8_t zeros[2] = {0, 0};
      if (flash::write_bytes(link, 0, 2, zeros) != kOk) return job.abort("\tclear flash fail.");
    }
    config::write_burn_log("\tReset Device before download.");
    if (!flash::reset_chip(link)) return job.abort("     *Reset fail, stop download.");
    job.camera_restarts();
    job.camera().release();
    clock::sleep_ms(500);
    if (job.refind_camera() != kOk) return {.result = kFail, .aborted = true};
  }
  clear_burn_bit(job.camera());
  return plain_download(job);
}

}  // namespace burnbox::families::header_boot_service
