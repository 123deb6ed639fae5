#include "flash/after_download_settings.h"

#include <cstdint>

#include "base/protocol.h"
#include "flash/chip_reset.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

constexpr uint16_t kControlRegister = 0x2000;
constexpr uint16_t kModeRequestRegister = 0x20D8;
constexpr uint8_t kLeaveLoaderRequest = 0xA5;

struct RegisterWrite {
  uint16_t address;
  uint8_t value;
};

// Restart timer with a count of 1000 in mode 6, then the control pulse.
constexpr RegisterWrite kTimerRestart[] = {
    {.address = kRestartCountRegister, .value = 0xE8},     {.address = kRestartCountRegister + 1, .value = 0x03},
    {.address = kRestartCountRegister + 2, .value = 0x00}, {.address = kRestartModeRegister, .value = 0x06},
    {.address = kRestartEnableRegister, .value = 0x01},    {.address = kControlRegister, .value = 0x20},
    {.address = kControlRegister, .value = 0x00},
};

}  // namespace

Status after_download_settings(XuLink& link) {
  uint8_t chip = 0;
  Status status = link.read_register(protocol::kChipIdentityRegister, chip);
  if (chip == 0x0E || chip == 0x0F) {
    for (const RegisterWrite& write : kTimerRestart) status = link.write_register(write.address, write.value);
  } else if (chip % 2 == 0) {
    status = link.write_register(kModeRequestRegister, kLeaveLoaderRequest);
  }
  return status;
}

}  // namespace burnbox::flash
