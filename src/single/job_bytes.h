#pragma once

#include <atomic>
#include <cstdint>

namespace burnbox::single {

// The bytes a download reports through while the window's timer polls them:
// its status code (22 to 27), its percentage, and the checksum it sent and
// the one the device answered.
struct JobBytes {
  std::atomic<uint8_t> status{0};
  std::atomic<uint8_t> percent{0};
  std::atomic<uint8_t> checksum{0};
  std::atomic<uint8_t> device_checksum{0};
};

}  // namespace burnbox::single
