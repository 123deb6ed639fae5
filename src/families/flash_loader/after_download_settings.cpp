#include "families/flash_loader/after_download_settings.h"

#include <cstdint>

#include "base/protocol.h"
#include "base/text.h"
#include "camera/register_map.h"
#include "flash/chip_reset.h"
#include "flash/xu_link.h"

namespace burnbox::families::flash_loader {
namespace {

// Restart timer with a count of 1000 in mode 6, then the control pulse.
constexpr camera::reg::RegisterWrite kTimerRestart[] = {
    {.address = camera::reg::kRestartCount, .value = 0xE8},
    {.address = camera::reg::kRestartCount + 1, .value = 0x03},
    {.address = camera::reg::kRestartCount + 2, .value = 0x00},
    {.address = camera::reg::kRestartMode, .value = 0x06},
    {.address = camera::reg::kRestartEnable, .value = 0x01},
    {.address = camera::reg::kControl, .value = 0x20},
    {.address = camera::reg::kControl, .value = 0x00},
};

}  // namespace

Result after_download_settings(flash::XuLink& link) {
  uint8_t chip = 0;
  Result last = Result(link.read_register(camera::reg::kChipIdentity, chip)).prefixed("reading the chip identity");
  auto write = [&](uint16_t address, uint8_t value) {
    last = Result(link.write_register(address, value)).prefixed(format("writing register 0x%04X", address));
  };
  if (chip == 0x0E || chip == 0x0F) {
    for (const camera::reg::RegisterWrite& step : kTimerRestart) write(step.address, step.value);
  } else if (chip % 2 == 0) {
    write(camera::reg::kModeRequest, camera::reg::kBootNewImage);
  }
  return last;
}

}  // namespace burnbox::families::flash_loader
