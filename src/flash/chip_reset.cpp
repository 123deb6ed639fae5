/*
 * Restarts the controller by writing a fixed register list in order, giving up at the first write
 * that fails.
 */
#include "flash/chip_reset.h"

#include <cstdint>

#include "base/job_timeline.h"
#include "camera/register_map.h"

namespace burnbox::flash {
namespace {

// Order matters: the enable register is cleared first and set last, so the count bytes and the
// mode are in place before the timer is enabled.
constexpr camera::reg::RegisterWrite kRestartSequence[] = {
    {.address = camera::reg::kRestartEnable, .value = 0x00},
    {.address = camera::reg::kRestartCount, .value = 0xFF},
    {.address = camera::reg::kRestartCount + 1, .value = 0x00},
    {.address = camera::reg::kRestartCount + 2, .value = 0x00},
    {.address = camera::reg::kRestartMode, .value = 0x02},
    {.address = camera::reg::kRestartEnable, .value = 0x01},
};

}  // namespace

bool reset_chip(XuLink& link) {
  timeline::enter(timeline::Phase::kRestartRefind);
  for (const camera::reg::RegisterWrite& write : kRestartSequence) {
    if (link.write_register(write.address, write.value) != kOk) return false;
  }
  return true;
}

}  // namespace burnbox::flash
