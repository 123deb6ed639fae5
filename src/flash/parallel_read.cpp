/*
 * Copies a parallel flash into memory from address 0 by setting an address and fetching a block,
 * over and over. The two public functions differ in block length and data selector: read_parallel
 * uses the length the device reports, dump_parallel fixed 64-byte windows. The size of `out` caps
 * the length in both.
 */
#include "flash/parallel_read.h"

#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/job_timeline.h"
#include "base/protocol.h"
#include "flash/block_transfer.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

constexpr uint32_t kWindow = 64;

bool set_address(XuLink& link, uint32_t address) {
  uint8_t bytes[4];
  put_le32(bytes, address);
  return link.put_property(protocol::XU_MEMORY_WINDOW, sizeof bytes, bytes) == kOk;
}

bool read_in_blocks(XuLink& link, std::span<uint8_t> out, uint32_t length, uint8_t data_selector, uint32_t block) {
  std::vector<uint8_t> data(block);
  for (uint32_t offset = 0; offset < length; offset += block) {
    if (!set_address(link, offset)) return false;
    if (link.get_property(data_selector, block, data.data()) != kOk) return false;
    // A whole block is fetched even at the end, and only the wanted part is kept: with length 100
    // and block 64 the second round copies 36 bytes.
    const size_t n = std::min<size_t>({block, length - offset, out.size() - std::min<size_t>(out.size(), offset)});
    std::copy_n(data.begin(), n, out.begin() + offset);
  }
  return true;
}

}  // namespace

bool read_parallel(XuLink& link, std::span<uint8_t> out, uint32_t length) {
  timeline::enter_after_preparation(timeline::Phase::kReadBackVerify);
  uint32_t block = 0;
  // A block length of 0 would keep the loop in read_in_blocks from advancing.
  if (query_length_twice(link, protocol::XU_WINDOW_BLOCK, block) != kOk || block == 0) return false;
  return read_in_blocks(link, out, std::min<uint32_t>(length, static_cast<uint32_t>(out.size())),
                        protocol::XU_WINDOW_BLOCK, block);
}

bool dump_parallel(XuLink& link, std::span<uint8_t> out) {
  uint32_t block = 0;
  // Only the query's success counts here; the length it gives is not used.
  if (query_length_twice(link, protocol::XU_WINDOW_BLOCK, block) != kOk) return false;
  return read_in_blocks(link, out, std::min<uint32_t>(kParallelDumpSize, static_cast<uint32_t>(out.size())),
                        protocol::XU_MEMORY_WINDOW, kWindow);
}

}  // namespace burnbox::flash
