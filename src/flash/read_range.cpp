#include "flash/read_range.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "flash/command_table_loader.h"
#include "flash/flash_service.h"
#include "flash/window_route.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

constexpr uint32_t kSelfAdvancingBlock = 4096;

[[nodiscard]] Status set_address(XuLink& link, uint32_t address) {
  return put_address(link, protocol::XU_FLASH_ADDRESS, address);
}

// `out` holds the range from `start` on.
void store(std::span<uint8_t> out, uint32_t start, uint32_t address, uint32_t end, const std::vector<uint8_t>& data) {
  // The last block may run past `end`: from 0 to 100 in 64-byte windows, the one at 64 stores only
  // its first 36 bytes.
  for (size_t i = 0; i < data.size() && address + i < end; ++i) {
    const size_t at = address - start + i;
    if (at >= out.size()) return;
    out[at] = data[i];
  }
}

Result failed_at(const char* doing, uint32_t address, Status status) {
  return Result(status).prefixed(format("%s 0x%X", doing, address)).with_status(kFail);
}

Result read_through_window(XuLink& link, std::span<uint8_t> out, uint32_t start, uint32_t end) {
  for (uint32_t address = start; address < end; address += kWindowSize) {
    std::vector<uint8_t> data(kWindowSize);
    if (const Status set = set_address(link, address); set != kOk)
      return failed_at("setting the window to", address, set);
    const Status read = link.get_property(protocol::XU_MEMORY_WINDOW, kWindowSize, data.data());
    if (read != kOk) return failed_at("reading the window at", address, read);
    store(out, start, address, end, data);
  }
  return kOk;
}

}  // namespace

Result read_range(XuLink& link, std::span<uint8_t> out, FlashType flash_type, uint32_t start, uint32_t end) {
  return read_range_at(link, start < out.size() ? out.subspan(start) : std::span<uint8_t>(), flash_type, start, end);
}

Result read_range_at(XuLink& link, std::span<uint8_t> out, FlashType flash_type, uint32_t start, uint32_t end) {
  discard(load_command_table(link, flash_type), "a table not loaded makes the reads fail");
  uint32_t block = 0;
  if (link.get_property_size(protocol::XU_FLASH_BLOCK, block) != kOk || block == 0) {
    return read_through_window(link, out, start, end);
  }
  const bool self_advancing = block == kSelfAdvancingBlock;
  if (self_advancing) {
    if (const Status set = set_address(link, start); set != kOk) return failed_at("setting the address", start, set);
  }
  for (uint32_t address = start; address < end; address += block) {
    if (!self_advancing) {
      if (const Status set = set_address(link, address); set != kOk)
        return failed_at("setting the address", address, set);
    }
    std::vector<uint8_t> data(block);
    const Status read = link.get_property(protocol::XU_FLASH_BLOCK, block, data.data());
    if (read != kOk) return failed_at("reading the block at", address, read);
    store(out, start, address, end, data);
  }
  return kOk;
}

}  // namespace burnbox::flash
