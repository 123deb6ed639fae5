#include "families/loader_image/job_step.h"

#include "base/clock.h"
#include "base/discard.h"
#include "config/burn_log.h"
#include "families/plain_download.h"
#include "flash/chip_reset.h"
#include "flash/flash_type_table.h"
#include "single/engine_calls.h"
#include "single/family_step_job.h"

namespace burnbox::families::loader_image {
namespace {

constexpr size_t kSerialFlashImageLimit = 0x10000;
// Serial parts that the controller can only take after a restart into its
// boot code.
constexpr flash::FlashType kRomBurnTypes[] = {flash::FlashType{0x84}, flash::FlashType{0x85}};
constexpr flash::FlashType kUnknownTypeStandIn{126};

}  // namespace

single::StepOutcome download_in_job(single::FamilyStepJob& job) {
  single::JobSetup& setup = job.setup();
  flash::DownloadReport& report = job.report();
  config::write_burn_log("    Kiwi download");
  const bool mcm = setup.settings.burn.is_mcm == 1;
  if (mcm || setup.image.size() > kSerialFlashImageLimit) setup.sf_type = flash::kFlashTypeParallel16;
  if (mcm || setup.sf_type == flash::kFlashTypeParallel16 || setup.sf_type == flash::kFlashTypeParallel8) {
    if (single::engine::prepare_parallel_flash(job.camera(), report) != kOk) {
      const std::string& refusal = job.camera().fc->refusal;
      return job.abort(refusal.empty() ? "The camera did not come back for its flash loader." : refusal);
    }
    discard(single::engine::prepare_burn(job.camera()), "prepare_burn always succeeds");
    return {.result = single::engine::download_loader_stream(job.camera(), setup.image, setup.sf_type, report,
                                                             setup.settings.burn.timeout)};
  }
  for (flash::FlashType type : kRomBurnTypes) {
    if (setup.flash_type == type) setup.settings.burn.rom_burn = 1;
  }
  if (setup.settings.burn.rom_burn == 1) {
    discard(single::engine::clear_burn_bits(job.camera()),
            "best effort: the restart and the download's own checks find a camera that kept its state");
    discard(single::engine::set_boot_bit(job.camera()),
            "best effort: the restart and the download's own checks find a camera that kept its state");
    discard(single::engine::clear_flash_header(job.camera()),
            "best effort: the restart and the download's own checks find a camera that kept its state");
    config::write_burn_log("\tReset Device before download.");
    flash::XuLink& link = job.camera().link();
    if (!flash::reset_chip(link)) return job.abort("     *Reset fail, stop download.");
    job.camera_restarts();
    clock::sleep_ms(1000);
    job.take_replacement_camera();
    if (job.refind_camera() != kOk) return {.result = kFail, .aborted = true};
  }
  discard(single::engine::clear_burn_bits(job.camera()),
          "best effort: the restart and the download's own checks find a camera that kept its state");
  discard(single::engine::set_boot_bit(job.camera()),
          "best effort: the restart and the download's own checks find a camera that kept its state");
  if (setup.flash_type == flash::kFlashTypeUnknown) {
    setup.flash_type = kUnknownTypeStandIn;
    setup.sf_type = flash::FlashType{};
  }
  return plain_download(job);
}

}  // namespace burnbox::families::loader_image
