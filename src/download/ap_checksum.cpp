#include "download/ap_checksum.h"

namespace burnbox::download {

uint8_t ap_checksum(std::span<const uint8_t> data, uint32_t block) {
  uint8_t sum = 0;
  for (uint8_t b : data) sum ^= b;
  if (block != 0 && data.size() % block != 0) {
    const uint64_t padding = block - data.size() % block;
    if (padding % 2 != 0) sum ^= 0xFF;
  }
  return sum;
}

}  // namespace burnbox::download
