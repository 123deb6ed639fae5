#include "flash/block_transfer.h"

#include "base/clock.h"
#include "base/discard.h"
#include "flash/flash_service.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

// Makes at most four attempts, with 30 ms of pauses in total. A device-gone status also stops the
// loop when it first appears on a retry.
template <typename Transfer>
[[nodiscard]] Status with_block_retries(Transfer transfer) {
  Status status = transfer();
  for (int retry = 0; retry < kBlockRetries && status != kOk && status != kStatusDeviceNotFunctioning; ++retry) {
    clock::sleep_ms(kBlockRetrySleep_ms);
    status = transfer();
  }
  return status;
}

}  // namespace

Status write_block_retried(XuLink& link, uint32_t address, uint32_t length, const uint8_t* data) {
  return with_block_retries([&] { return write_block(link, address, length, data); });
}

Status read_block_retried(XuLink& link, uint32_t address, uint32_t length, uint8_t* out) {
  return with_block_retries([&] { return read_block(link, address, length, out); });
}

// An empty range returns kOk without erasing. Sectors before a failing one stay erased, and those
// after it are not touched.
Status erase_sectors_retried(XuLink& link, uint32_t first, uint32_t end) {
  for (uint32_t sector = first; sector < end; ++sector) {
    Status status = erase_sector(link, sector);
    for (int retry = 0; retry < kEraseRetries && status != kOk; ++retry) {
      clock::sleep_ms(kEraseRetrySleep_ms);
      status = erase_sector(link, sector);
    }
    if (status != kOk) return status;
  }
  return kOk;
}

Status query_length_twice(XuLink& link, uint8_t selector, uint32_t& length) {
  uint32_t first = 0;
  discard(link.get_property_size(selector, first), "the first answer is thrown away: the firmware answers the second");
  length = 0;
  return link.get_property_size(selector, length);
}

}  // namespace burnbox::flash
