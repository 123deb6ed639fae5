#include "flash/chip_reset.h"

#include <cstdint>

#include "base/job_timeline.h"

namespace burnbox::flash {
namespace {

struct RegisterWrite {
  uint16_t address;
  uint8_t value;
};

constexpr RegisterWrite kRestartSequence[] = {
    {.address = kRestartEnableRegister, .value = 0x00},    {.address = kRestartCountRegister, .value = 0xFF},
    {.address = kRestartCountRegister + 1, .value = 0x00}, {.address = kRestartCountRegister + 2, .value = 0x00},
    {.address = kRestartModeRegister, .value = 0x02},      {.address = kRestartEnableRegister, .value = 0x01},
};

}  // namespace

bool reset_chip(XuLink& link) {
  timeline::enter(timeline::Phase::kRestartRefind);
  for (const RegisterWrite& write : kRestartSequence) {
    if (link.write_register(write.address, write.value) != kOk) return false;
  }
  return true;
}

}  // namespace burnbox::flash
