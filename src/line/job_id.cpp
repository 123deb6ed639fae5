#include "line/job_id.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "line/random_bytes.h"

namespace burnbox::line {

std::string make_job_id() {
  std::array<uint8_t, 16> bytes{};
  fill_random_bytes(bytes);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id;
  char hex[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    id += hex;
  }
  return id;
}

}  // namespace burnbox::line
