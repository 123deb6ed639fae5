#include "base/clock.h"
#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "flash/flash_type_table.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr size_t kSerialFlashImageLimit = 0x10000;
constexpr uint8_t kParallelTypeA = 0xFE;
constexpr uint8_t kParallelTypeB = 0xFF;
// Serial parts that the controller can only take after a restart into its
// boot code.
constexpr uint8_t kRomBurnTypes[] = {0x84, 0x85};
constexpr uint8_t kUnknownTypeStandIn = 126;

}  // namespace

StepOutcome SingleWindow::family_step_m() {
  config::WriteBurnLog("    Kiwi download");
  const bool mcm = settings_.is_mcm == 1;
  if (mcm || image.bytes.size() > kSerialFlashImageLimit) sfType = kParallelTypeA;
  if (mcm || sfType == kParallelTypeA || sfType == kParallelTypeB) {
    if (engine::prepare_parallel_flash(*selectedCamera, job_) != kOk) {
      const std::string& refusal = selectedCamera->fc->refusal;
      return abort_job(refusal.empty() ? "The camera did not come back for its flash loader." : refusal);
    }
    engine::prepare_burn(*selectedCamera);
    return {.result = engine::download_loader_stream(*selectedCamera, image.bytes, sfType, job_, settings_.timeout)};
  }
  for (uint8_t type : kRomBurnTypes) {
    if (flashType == type) settings_.rom_burn = 1;
  }
  if (settings_.rom_burn == 1) {
    engine::clear_burn_bits(*selectedCamera);
    engine::set_boot_bit(*selectedCamera);
    engine::clear_flash_header(*selectedCamera);
    config::WriteBurnLog("\tReset Device before download.");
    flash::XuLink& link = selectedCamera->link();
    if (!flash::reset_chip(link)) return abort_job("     *Reset fail, stop download.");
    busy = true;
    idle = false;
    clock::sleep_ms(1000);
    replacementCamera_ = std::make_unique<WindowCamera>(list_, definitionKey_, assets_);
    selectedCamera = replacementCamera_.get();
    if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) return {.result = kFail, .aborted = true};
  }
  engine::clear_burn_bits(*selectedCamera);
  engine::set_boot_bit(*selectedCamera);
  if (flashType == flash::kFlashTypeUnknown) {
    flashType = kUnknownTypeStandIn;
    sfType = 0;
  }
  return plain_download();
}

}  // namespace burnbox::single
