#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/device_clock.h"
#include "sim/serial_flash.h"

namespace burnbox::sim {

// The auxiliary SPI sequencer (0x2C24 to 0x2C2C). 0x10 in 0x2C25 starts a
// command, bytes written to 0x2C24 are queued, 0x2C26 is the number of bytes
// to clock in after them, and 0x01 in 0x2C25 runs it. With 0x2C2A = 1 the
// last queued byte is not sent with the command but used afterwards to poll
// the status register until the write has finished. Bit 7 of 0x2C25 reads 1
// while a run is going on; received bytes are read back from 0x2C24 in order.
class AuxEngine {
 public:
  AuxEngine(SerialFlash* flash, DeviceClock& clock) : flash_(flash), clock_(clock) {}

  static bool handles(uint16_t address) { return address >= 0x2C24 && address <= 0x2C2C; }
  uint8_t read(uint16_t address);
  void write(uint16_t address, uint8_t value);
  void reset();

 private:
  void run();

  SerialFlash* flash_;
  DeviceClock& clock_;
  std::vector<uint8_t> queue_;
  std::deque<uint8_t> received_;
  uint8_t receive_count_ = 0;
  bool poll_after_ = false;
  bool running_ = false;
  uint8_t registers_[9] = {};
};

}  // namespace burnbox::sim
