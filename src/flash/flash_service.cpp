/*
 * Moves data to and from the flash in two steps: an address goes to one selector, then the block
 * passes through another, so nothing may change the address in between. An erase is a single step,
 * because putting the address is itself the command.
 */
#include "flash/flash_service.h"

#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "base/job_timeline.h"
#include "base/protocol.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
Status put_address(XuLink& link, uint8_t selector, uint32_t address) {
  uint8_t bytes[4];
  put_le32(bytes, address);
  return link.put_property(selector, sizeof bytes, bytes);
}

Status erase_sector(XuLink& link, uint32_t index) {
  timeline::enter_after_preparation(timeline::Phase::kEraseProgram);
  // Sector 3 becomes address 0x3000. Indexes from 0x100000 on would wrap in 32 bits.
  return put_address(link, protocol::XU_SECTOR_ERASE, index * kSectorSize);
}

Status write_block(XuLink& link, uint32_t address, uint32_t length, const uint8_t* data) {
  timeline::enter_after_preparation(timeline::Phase::kEraseProgram);
  if (put_address(link, protocol::XU_FLASH_ADDRESS, address) != kOk) return kFail;
  return link.put_property(protocol::XU_FLASH_BLOCK, length, data);
}

Status read_block(XuLink& link, uint32_t address, uint32_t length, uint8_t* out) {
  timeline::enter_after_preparation(timeline::Phase::kReadBackVerify);
  if (put_address(link, protocol::XU_FLASH_ADDRESS, address) != kOk) return kFail;
  std::vector<uint8_t> block(length);
  Status status = link.get_property(protocol::XU_FLASH_BLOCK, length, block.data());
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (status == kOk && length > 0) std::memcpy(out, block.data(), length);
  return status;
}

}  // namespace burnbox::flash
