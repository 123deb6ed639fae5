#include "base/clock.h"
#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "flash/flash_type_table.h"
#include "single/engine_calls.h"
#include "single/job_worker.h"

namespace burnbox::single {
namespace {

constexpr size_t kSerialFlashImageLimit = 0x10000;
// Serial parts that the controller can only take after a restart into its
// boot code.
constexpr uint8_t kRomBurnTypes[] = {0x84, 0x85};
constexpr uint8_t kUnknownTypeStandIn = 126;

}  // namespace

StepOutcome JobWorker::family_step_m() {
  config::write_burn_log("    Kiwi download");
  const bool mcm = setup_.settings.is_mcm == 1;
  if (mcm || setup_.image.size() > kSerialFlashImageLimit) setup_.sf_type = flash::kFlashTypeParallel16;
  if (mcm || setup_.sf_type == flash::kFlashTypeParallel16 || setup_.sf_type == flash::kFlashTypeParallel8) {
    if (engine::prepare_parallel_flash(camera(), report_) != kOk) {
      const std::string& refusal = camera().fc->refusal;
      return abort(refusal.empty() ? "The camera did not come back for its flash loader." : refusal);
    }
    // prepare_burn always succeeds.
    (void)engine::prepare_burn(camera());
    return {.result = engine::download_loader_stream(camera(), setup_.image, setup_.sf_type, report_,
                                                     setup_.settings.timeout)};
  }
  for (uint8_t type : kRomBurnTypes) {
    if (setup_.flash_type == type) setup_.settings.rom_burn = 1;
  }
  if (setup_.settings.rom_burn == 1) {
    // Best effort: the restart and the download's own checks find a camera that kept its state.
    (void)engine::clear_burn_bits(camera());
    (void)engine::set_boot_bit(camera());
    (void)engine::clear_flash_header(camera());
    config::write_burn_log("\tReset Device before download.");
    flash::XuLink& link = camera().link();
    if (!flash::reset_chip(link)) return abort("     *Reset fail, stop download.");
    host_->camera_restarts();
    clock::sleep_ms(1000);
    setup_.camera = &host_->replacement_camera();
    if (refind_camera() != kOk) return {.result = kFail, .aborted = true};
  }
  // Best effort: the restart and the download's own checks find a camera that kept its state.
  (void)engine::clear_burn_bits(camera());
  (void)engine::set_boot_bit(camera());
  if (setup_.flash_type == flash::kFlashTypeUnknown) {
    setup_.flash_type = kUnknownTypeStandIn;
    setup_.sf_type = 0;
  }
  return plain_download();
}

}  // namespace burnbox::single
