#include "base/clock.h"
#include "config/burn_log.h"
#include "flash/chip_reset.h"
#include "flash/flash_bytes.h"
#include "single/engine_calls.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr uint16_t kBurnControlRegister = 0x2501;
constexpr uint8_t kBurnBitMask = 0xFD;  // clears bit 1

void clear_burn_bit(WindowCamera& cam) {
  uint8_t value = 0;
  cam.cam->ReadRegister(kBurnControlRegister, value);
  cam.cam->WriteRegister(kBurnControlRegister, static_cast<uint8_t>(value & kBurnBitMask));
}

}  // namespace

// Family 'k' boots whatever header it finds: the header is cleared and the
// camera restarted before the download, so that a cut-off download leaves a
// camera that stays in its boot code.
StepOutcome SingleWindow::family_step_k() {
  config::WriteBurnLog("    normal serial download");
  if (settings_.ram_burn != 1) {
    clear_burn_bit(*selectedCamera);
    flash::XuLink& link = selectedCamera->link();
    if (selectedCamera->family() != 'n') {
      const uint8_t zeros[2] = {0, 0};
      if (flash::write_bytes(link, 0, 2, zeros) != kOk) return abort_job("\tclear flash fail.");
    }
    config::WriteBurnLog("\tReset Device before download.");
    if (!flash::reset_chip(link)) return abort_job("     *Reset fail, stop download.");
    busy = true;
    idle = false;
    selectedCamera->release();
    clock::sleep_ms(500);
    if (RefindCamera(*selectedCamera, camera::kFamilyAny) != kOk) return {.result = kFail, .aborted = true};
  }
  clear_burn_bit(*selectedCamera);
  return plain_download();
}

}  // namespace burnbox::single
