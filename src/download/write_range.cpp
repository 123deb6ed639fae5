#include "download/write_range.h"

#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "download/download_firmware.h"
#include "download/download_page32.h"
#include "flash/block_transfer.h"
#include "flash/command_table_loader.h"
#include "flash/flash_service.h"
#include "flash/xu_link.h"

namespace burnbox::download {
namespace {

constexpr uint32_t kSelfAdvancingBlock = 4096;

[[nodiscard]] Status set_address(flash::XuLink& link, uint32_t address) {
  return flash::put_address(link, protocol::XU_FLASH_ADDRESS, address);
}

}  // namespace

Result write_range(flash::XuLink& link, std::span<const uint8_t> data, flash::FlashType flash_type, uint32_t start,
                   uint32_t end, flash::ProgressSink& progress) {
  discard(flash::load_command_table(link, flash_type),
          "a table not loaded makes the writes fail, which the loop counts");
  if (writes_pages32(link.family(), flash_type)) {
    return write_pages32(link, data, start, end, progress);
  }
  uint32_t block = 0;
  if (const Status asked = flash::query_length_twice(link, protocol::XU_FLASH_BLOCK, block);
      asked != kOk || block == 0) {
    return Result(asked).prefixed("asking the transfer block size").with_status(kFail);
  }
  if (end <= start) return Result(kFail, format("the range 0x%X to 0x%X is empty", start, end));
  int failures = 0;
  for (uint32_t sector = start / flash::kSectorSize; sector * flash::kSectorSize < end; ++sector) {
    if (flash::erase_sector(link, sector) != kOk) ++failures;
  }
  const bool self_advancing = block == kSelfAdvancingBlock;
  if (self_advancing && set_address(link, start) != kOk) ++failures;
  for (uint32_t address = start; address < end; address += block) {
    progress.on_status(flash::kDownloadWriting);
    progress.on_percentage(
        static_cast<uint8_t>(flash::kPercentStarted + uint64_t{90} * (address - start) / (end - start)));
    std::vector<uint8_t> chunk(block, 0xFF);
    for (uint32_t i = 0; i < block && address + i < end && address + i < data.size(); ++i) chunk[i] = data[address + i];
    if (!self_advancing && set_address(link, address) != kOk) ++failures;
    if (link.put_property(protocol::XU_FLASH_BLOCK, block, chunk.data()) != kOk) ++failures;
  }
  if (failures == 0) return kOk;
  return Result(kFail, format("%d erase or write transfers failed", failures));
}

}  // namespace burnbox::download
